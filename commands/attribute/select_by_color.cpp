// Not built yet: registered so the server list is complete; does nothing.
#include "module/commands.h"

int32_t TrovaColor(int32_t, GlobalLookup, CommandInterface *, void *) { return RESULT_DONE; }

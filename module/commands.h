// The nine commands the module registers, each the activation function the
// host calls to run it.
#pragma once

#include "host/host.h"

int32_t TrovaSurf(int32_t version, GlobalLookup globalLookup, CommandInterface *commands, void *serverData);
int32_t TrovaPart(int32_t version, GlobalLookup globalLookup, CommandInterface *commands, void *serverData);
int32_t TrovaColor(int32_t version, GlobalLookup globalLookup, CommandInterface *commands, void *serverData);
int32_t TrovaFace(int32_t version, GlobalLookup globalLookup, CommandInterface *commands, void *serverData);
int32_t TrovaSubP(int32_t version, GlobalLookup globalLookup, CommandInterface *commands, void *serverData);
int32_t Sel_IrregulaPol(int32_t version, GlobalLookup globalLookup, CommandInterface *commands, void *serverData);
int32_t RandomDeSel(int32_t version, GlobalLookup globalLookup, CommandInterface *commands, void *serverData);
int32_t DeSelectsAll(int32_t version, GlobalLookup globalLookup, CommandInterface *commands, void *serverData);
int32_t DeSelectsCur(int32_t version, GlobalLookup globalLookup, CommandInterface *commands, void *serverData);

// Their results are RESULT_DONE and RESULT_UNAVAILABLE (host/command.h).

// TrovaFace and TrovaSubP: select every face polygon, or every subpatch
// polygon, through the host's own "SEL_POLYGON" command. No edit session,
// no host-version test, the same on every host.
#include "module/commands.h"

namespace {

// Runs "SEL_POLYGON" "SET" typeWord. The code is passed on unchecked and
// the result of the execution is not read.
void issueTypeSelection(CommandInterface *commands, const char *typeWord)
{
    int32_t code = commands->lookupCommand(commands->handle, HOST_COMMAND_SELECT_POLYGONS);
    HostValue arguments[2] = {hostString("SET"), hostString(typeWord)};
    commands->executeCommand(commands->handle, code, 2, arguments, COMMAND_SELECTION_MODE_USER, nullptr);
}

}  // namespace

int32_t TrovaFace(int32_t, GlobalLookup, CommandInterface *commands, void *)
{
    issueTypeSelection(commands, "FACE");
    return RESULT_DONE;
}

int32_t TrovaSubP(int32_t, GlobalLookup, CommandInterface *commands, void *)
{
    issueTypeSelection(commands, "PATCH");
    return RESULT_DONE;
}

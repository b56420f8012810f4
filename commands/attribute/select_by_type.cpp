// TrovaFace and TrovaSubP: select every face polygon, or every subpatch
// polygon, through the host's own "SEL_POLYGON" command. No edit session,
// no host-version test, the same on every host.
#include "commands/host_command.h"
#include "module/commands.h"

namespace {

// Runs "SEL_POLYGON" "SET" typeWord.
void issueTypeSelection(CommandInterface *commands, const char *typeWord)
{
    HostValue arguments[2] = {hostString("SET"), hostString(typeWord)};
    runHostCommand(commands, HOST_COMMAND_SELECT_POLYGONS, 2, arguments);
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

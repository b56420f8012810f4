// The host's own commands as the module's commands run them: looked up by
// name, then run with text arguments on the user's selection, with no
// result record. The command code is passed on unchecked (a name the host
// does not know gives a code that runs nothing) and the result of the run
// is not read.
#pragma once

#include "host/command.h"

// Runs the host command of a looked-up code with argumentCount arguments,
// read during the call only; it has taken effect when the call returns.
void executeHostCommand(CommandInterface *commands, int32_t code, int32_t argumentCount, const HostValue *arguments);

// Looks the host command up by name and runs it at once, as above.
void runHostCommand(CommandInterface *commands, const char *name, int32_t argumentCount, const HostValue *arguments);

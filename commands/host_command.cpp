#include "commands/host_command.h"

void executeHostCommand(CommandInterface *commands, int32_t code, int32_t argumentCount, const HostValue *arguments)
{
    commands->executeCommand(commands->handle, code, argumentCount, arguments, COMMAND_SELECTION_MODE_USER, nullptr);
}

void runHostCommand(CommandInterface *commands, const char *name, int32_t argumentCount, const HostValue *arguments)
{
    executeHostCommand(commands, commands->lookupCommand(commands->handle, name), argumentCount, arguments);
}

// A module file that breaks the host's rules on purpose, so that the tests of
// the wextools program can see it report a breach: one command opens an edit
// session and returns without finishing it, another ends the process, a
// third never returns.
#include <unistd.h>

#include <cstdlib>

#include "host/host.h"

namespace {

int32_t leaveSessionOpen(int32_t, GlobalLookup, CommandInterface *commands, void *)
{
    commands->beginEdit(0, 0, EDIT_OPTIONS_SELECTION);
    return 0;
}

int32_t crash(int32_t, GlobalLookup, CommandInterface *, void *) { std::abort(); }

[[noreturn]] int32_t spin(int32_t, GlobalLookup, CommandInterface *, void *)
{
    while (true) ::pause();
}

const ServerTag tags[] = {{"Wextools", TAG_CODE_GROUP, 0}, {nullptr, 0, 0}};
const ServerEntry servers[] = {
    {"CommandSequence", "LeaveSessionOpen", leaveSessionOpen, tags},
    {"CommandSequence", "Crash", crash, tags},
    {"CommandSequence", "Spin", spin, tags},
    {nullptr, nullptr, nullptr, nullptr},
};

void *start() { return reinterpret_cast<void *>(static_cast<uintptr_t>(4)); }
void stop(void *) {}

}  // namespace

MODULE_DESCRIPTOR_EXPORT const ModuleDescriptor _mod_descrip = {
    MODULE_SYNC_VALUE, MODULE_VERSION, MODULE_MACHINE_TYPE, 0, start, stop, servers,
};

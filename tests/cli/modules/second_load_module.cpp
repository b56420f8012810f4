// A module file whose start-up faults when it is loaded a second time, or
// with FAULT_AT_SHUT_DOWN whose shut-down faults when it is unloaded a
// second time (a file beside it, NAME.loaded, tells that it was once), for
// the tests of the wextools program: the fault a trial load does not meet,
// and the load that runs its one command, "Nothing", does.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "host/host.h"

namespace {

int32_t nothing(int32_t, GlobalLookup, CommandInterface *, void *) { return 0; }

const ServerTag tags[] = {{"Wextools", TAG_CODE_GROUP, 0}, {nullptr, 0, 0}};
const ServerEntry servers[] = {{"CommandSequence", "Nothing", nothing, tags}, {nullptr, nullptr, nullptr, nullptr}};

// Faults when the mark is there; else leaves it.
void faultTheSecondTime()
{
    Dl_info self{};
    if (::dladdr(reinterpret_cast<void *>(&faultTheSecondTime), &self) == 0 || self.dli_fname == nullptr) return;
    std::string mark = std::string(self.dli_fname) + ".loaded";
    if (::access(mark.c_str(), F_OK) == 0) std::raise(SIGSEGV);
    int made = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (made >= 0) ::close(made);
}

void *start()
{
#ifndef FAULT_AT_SHUT_DOWN
    faultTheSecondTime();
#endif
    return reinterpret_cast<void *>(static_cast<uintptr_t>(4));
}

void stop(void *)
{
#ifdef FAULT_AT_SHUT_DOWN
    faultTheSecondTime();
#endif
}

}  // namespace

MODULE_DESCRIPTOR_EXPORT const ModuleDescriptor _mod_descrip = {
    MODULE_SYNC_VALUE, MODULE_VERSION, MODULE_MACHINE_TYPE, 0, start, stop, servers,
};

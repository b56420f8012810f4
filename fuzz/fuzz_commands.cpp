// Any mesh, any host settings and faults, any answers at the dialog: every
// command of the module returns 0 or 2, breaks none of the host's rules and
// gives back every block it took (see command_harness.h).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/command_harness.h"

namespace {

// Loaded once and kept: the module's coverage counters must stay mapped, and
// the random generator of RandomDeSel carries over from run to run, as it
// does in a host that keeps the module loaded.
std::unique_ptr<sim::Module> module;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    std::string error;
    module = sim::Module::load(WEXTOOLS_FAULT_MODULE_PATH, error);
    if (!module) {
        std::fprintf(stderr, "cannot load %s: %s\n", WEXTOOLS_FAULT_MODULE_PATH, error.c_str());
        std::exit(1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string failure = commandfuzz::runInput(*module, data, size);
    if (!failure.empty()) {
        std::fputs(failure.c_str(), stderr);
        __builtin_trap();
    }
    return 0;
}

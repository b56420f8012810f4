// Runs the module's commands on a simulated host made from arbitrary bytes
// (sim/host_inputs.h): a small mesh, host settings and faults (product
// word, selection mode, absent globals, failing edit sessions, skewed
// counts, a scripted user typing any value, failing allocations), then one
// to four commands in a row on one host.
//
// Shared by the libFuzzer target (fuzz_commands.cpp) and the test that
// replays the committed seeds. The module given must be the twin built on
// the fault-injecting allocator, so that failures can be injected and
// every block taken can be counted back.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/host_inputs.h"
#include "sim/sim.h"
#include "tests/support/fault_allocator.h"

namespace commandfuzz {

using namespace hostinputs;

// Faults and changes of setting made before one command.
inline void prepareRun(InputBytes &in, sim::Host &host, bool &allocationFails)
{
    uint8_t faults = in.byte();
    if ((faults & 0x01u) != 0) host.setSelectionMode(in.pick(selectionModes));
    if ((faults & 0x02u) != 0) host.failBeginEdit(1 + in.byte() % 2);
    if ((faults & 0x04u) != 0) {
        auto kind = static_cast<sim::Kind>(in.byte() % 3);
        host.setCountSkew(kind, static_cast<int32_t>(in.byte() % 7) - 3);
    }
    if ((faults & 0x08u) != 0) host.queueDialog(dialogScript(in));
    allocationFails = (faults & 0x10u) != 0;
    if (allocationFails) faultAllocatorFailAfter(in.byte() % 24);
}

inline std::string describeFailure(const char *command, size_t run, const std::string &what, const sim::Host &host)
{
    std::string text = "run " + std::to_string(run + 1) + " (" + command + "): " + what + "\n";
    for (const std::string &breach : host.breaches()) text += "breach: " + breach + "\n";
    return text;
}

// Builds the host from the input and runs its commands. Empty when every
// run returned 0 or 2, broke none of the host's rules and gave back every
// block; otherwise what went wrong.
inline std::string runInput(const sim::Module &module, const uint8_t *data, size_t size)
{
    InputBytes in(data, size);
    sim::Host host(buildMesh(in));
    setHost(in, host);
    size_t runs = 1 + in.byte() % 4;
    for (size_t run = 0; run < runs; ++run) {
        const char *command = in.pick(commandNames);
        bool allocationFails = false;
        prepareRun(in, host, allocationFails);
        std::optional<int32_t> result = module.run(command, host);
        if (allocationFails) faultAllocatorReset();
        long leaked = faultAllocatorLiveBlocks();
        if (!result) return describeFailure(command, run, "no such command", host);
        if (!host.breaches().empty()) return describeFailure(command, run, "the host's rules were broken", host);
        if (*result != 0 && *result != 2)
            return describeFailure(command, run, "result " + std::to_string(*result), host);
        if (leaked != 0) return describeFailure(command, run, std::to_string(leaked) + " blocks not freed", host);
    }
    return {};
}

}  // namespace commandfuzz

// What a case's process tells the program: records of
// cli/children/channel.h, after the phases every task tells
// (cli/children/task.h), written by one writer here on Linux and in the
// validating host's Windows build under Wine (which writes them on its
// standard output, among what the module and Wine say there).
//
//   Up         the process runs the program's code: the case's time starts
//   Loaded     the module is loaded and its start-up returned
//   Finding    a finding, as it is seen: category, rule, detail
//   Global     a global asked for that the host does not serve: its name, once a case
//   Trace      a line of the case's trace, as the call is made (--reproduce)
//   Unloading  the case has run; the module's unload begins
//   Finished   the module is unloaded: the case ran to its end
//   Fault      a fault is ending the process: crash or text-write, and where
//
// A load probe tells, between Loaded and Unloading:
//   Command    the name of a CommandSequence server the module registers
//   Refused    why the module cannot be loaded (instead of Loaded)
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cli/children/channel.h"
#include "cli/children/fault.h"
#include "cli/children/task.h"
#include "cli/validate/finding.h"

namespace cli {

enum class CaseRecord : uint8_t { Finding = children::taskKinds, Global, Trace, Command, Refused };

// The one writer of a case's records: each goes whole to send (the task's
// channel, or the Windows program's standard output).
class CaseWriter {
public:
    using Send = std::function<void(uint8_t kind, std::string_view payload)>;
    explicit CaseWriter(Send send) : send_(std::move(send)) {}

    void phase(children::TaskRecord phase) const;
    void finding(Category category, std::string_view rule, std::string_view detail) const;
    void global(std::string_view name) const;
    void trace(std::string_view line) const;
    void command(std::string_view name) const;
    void refused(std::string_view why) const;

private:
    Send send_;
};

// The Fault record of a fault that ends a case's process, composed without
// the heap. For an address in guarded host memory (sim/host_memory.h), as
// the rule it breaks, with the place first, as the host's breaches name the
// call first:
//   breach [record-write]   "<place>: a write into the host's <record> at offset N"
//   breach [release-member] "<place>: a read of the host's <record> at offset N, past what the host's
//                            release has of it"
//   breach [stale-record]   "<place>: a read of <what> the host had taken back (...)" (a record, list or
//                            text of an earlier activation, or of a call that has returned);
// text-write for a write into or past a host text, else crash, each with
// the place after. The place is module+0xOFFSET (an offset from the
// module's load address) where the instruction lies in the module; the
// address touched ends the line.
children::FaultLine caseFault(const children::Fault &fault);

// What the records of the kinds above hold, read back; nullopt for one that
// does not hold what its kind says.
std::optional<Finding> findingOf(const children::Record &record);
std::optional<std::string> textOf(const children::Record &record);

// How long a case's process under Wine may take to come up, before its
// time limit starts: Wine's server, shared by every process of the Wine
// prefix, starts them one after another, seconds apart when hundreds are
// starting at once.
constexpr int caseStartMs = 60000;

}  // namespace cli

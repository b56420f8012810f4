// What a case's process tells the process that started it, one line each,
// on a pipe or its standard output (the Windows build of the validating host
// under Wine speaks the same lines):
//   "F<category>\t<rule>\t<detail>\n"  a finding
//   "G<name>\n"                        a global asked for that the host does not serve
//   "D\n"                              the case ran to its end
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "cli/validate/finding.h"

namespace cli {

// One line of the protocol: tabs and line ends inside a field become blanks.
std::string protocolLine(char kind, std::initializer_list<std::string_view> fields);

// What the lines a case's process wrote say; a last line cut short by the
// end of the process is passed over.
struct CaseReport {
    CaseOutcome outcome;  // its findings, without command and seed
    bool done = false;    // the "D" line came
    bool ended = false;   // a crash or text-write line came: the process ended itself at a fault
};
CaseReport readCaseReport(std::string_view output);

}  // namespace cli

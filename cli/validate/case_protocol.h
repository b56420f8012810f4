// What a case's process tells the process that started it, one line each,
// on a pipe or its standard output (the Windows build of the validating host
// under Wine speaks the same lines):
//   "F<category>\t<rule>\t<detail>\n"  a finding
//   "G<name>\n"                        a global asked for that the host does not serve
//   "S\n"                              the process is up: the case's time starts
//   "D\n"                              the case ran to its end
//   "X\n"                              the process ended itself at a fault, told on the line before
// Any other line is something else said on the way (Wine's messages on
// the standard error of a case it runs).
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
    bool begun = false;   // the "S" line came
    bool done = false;    // the "D" line came
    bool ended = false;   // an "X" line came: the process ended itself at a fault
    std::string other;    // the last line of none of these kinds, or empty
};
CaseReport readCaseReport(std::string_view output);

// Whether the "S" line is among the lines written so far.
bool caseBegun(std::string_view output);

// How long a case's process under Wine may take to come up, before its
// time limit starts: Wine's server, shared by every process of the Wine
// prefix, starts them one after another, seconds apart when hundreds are
// starting at once.
constexpr int caseStartMs = 60000;

}  // namespace cli

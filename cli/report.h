// The report of a run: as text for a person, or as JSON for a program.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cli/runner.h"

namespace cli {

// Per command: result, host commands with their arguments, messages, the
// dialog; then the selection before and after, with what changed.
void writeTextReport(std::ostream &out, const Session &session);

// {"runs": [{"command", "result", "host_commands": [{"name", "args"}],
//   "messages": [{"kind", "text", "detail"}], "dialog": null or {"title",
//   "label", "initial", "answered", "accepted"}}], "selection": {"points",
//   "polygons", "edges"}}
void writeJsonReport(std::ostream &out, const Session &session);

// How long the steps of a run took, in milliseconds; each command's time
// is in its RunRecord.
struct Timings {
    double reading = 0;   // reading the mesh file
    double building = 0;  // building the host's mesh, with the selection to start from
    double writing = 0;   // writing --save and --picture
};

// The same, with the timings: a "timings (ms)" section after the text
// report, a "timings" object ({"reading", "building", "commands":
// [{"command", "ms"}], "writing"}) at the end of the JSON report.
void writeTextReport(std::ostream &out, const Session &session, const Timings &timings);
void writeJsonReport(std::ostream &out, const Session &session, const Timings &timings);

// "0-3, 7, 9-12", at most limit ranges, then "... (N more)".
std::string formatIndexRanges(const std::vector<uint32_t> &indices, size_t limit = 20);
std::string formatEdges(const std::vector<std::pair<uint32_t, uint32_t>> &edges, size_t limit = 20);

}  // namespace cli

// The report of a run: as text for a person, or as JSON for a program.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/outputs/run_report.h"
#include "meshio/mesh.h"

namespace cli {

// The version of the JSON report's layout; a program reading the report
// checks it. It changes when a key changes meaning or goes away. Version 2
// gives each selection as its count and its ranges of indices; version 1,
// still written when asked, as every index listed.
constexpr int reportFormatVersion = 2;
constexpr int oldestReportFormatVersion = 1;
// The layouts of info --json and list --json, which version 2 did not change.
constexpr int infoFormatVersion = 1;

// The mesh file and its foreground layers; per command: result, host
// commands with their arguments, messages, the dialog; then the selection
// before and after, with what changed.
void writeTextReport(std::ostream &out, const RunReport &report);

// {"format_version", "input", "layers": [{"number", "name"}], "other_layers",
//  "warnings": [text], "runs": [{"command", "result", "host_commands": [{"name", "args"}],
//   "messages": [{"kind", "text", "detail"}], "dialog": null or {"title",
//   "label", "maximum", "initial", "answered", "accepted"}}],
//  "selection_before", "selection": {"points", "polygons", "edges"},
//  "changes": {"points", "polygons", "edges": {"selected", "deselected"}}}
// indented for a person to read. In version 2 each set of points or
// polygons is {"count", "ranges": [[first, last], ...]} and each set of
// edges {"count", "pairs": [[a, b], ...]}; in version 1 the indices and
// the pairs are listed as they are.
void writeJsonReport(std::ostream &out, const RunReport &report, int version = reportFormatVersion);
// JSON indented for a person, with small records and lists of plain values
// kept on one line each; as every JSON output of wextools is written.
void writeIndentedJson(std::ostream &out, const nlohmann::ordered_json &value);

// One command's run as the JSON report gives it: {"command", "result",
// "host_commands", "messages", "dialog"}.
nlohmann::ordered_json runRecordJson(const RunRecord &run);
// A selection as the JSON report of that version gives it: {"points",
// "polygons", "edges"}.
nlohmann::ordered_json selectionRecordJson(const meshio::Selection &selection, int version = reportFormatVersion);

// How long the steps of a run took, in milliseconds; each command's time
// is in its RunRecord.
struct Timings {
    double reading = 0;   // reading the mesh file
    double building = 0;  // building the host's mesh, with the selection to start from
    double writing = 0;   // writing --save and --picture
};

// The same report on one line, for JSON Lines.
std::string jsonReportLine(const RunReport &report, int version = reportFormatVersion);

// The statements of a text format a reader passed over, as info --json
// and batch's lines give them: [{"statement", "count"}].
nlohmann::ordered_json readPastRecordJson(const std::vector<std::pair<std::string, uint64_t>> &readPast);

// One line of wextools batch: {"path", "status", "layers", "other_layers",
// "statements_read_past", "report"} for a file that was checked, {"path",
// "status", "error"} for one that was not; the report with its timings
// when they are given.
std::string batchReportLine(const RunReport &report, const std::string &status,
                            const std::vector<std::pair<std::string, uint64_t>> &readPast,
                            int version = reportFormatVersion, const Timings *timings = nullptr);
std::string batchErrorLine(const std::string &path, const std::string &status, const std::string &error);

// The same, with the timings: a "timings (ms)" section after the text
// report, a "timings" object ({"reading", "building", "commands":
// [{"command", "ms"}], "writing"}) at the end of the JSON report.
void writeTextReport(std::ostream &out, const RunReport &report, const Timings &timings);
void writeJsonReport(std::ostream &out, const RunReport &report, const Timings &timings,
                     int version = reportFormatVersion);

// "0", or "0 \"front\"": how reports name a layer, its name escaped for the terminal.
std::string layerName(const meshio::Layer &layer);

// "layer 0" or "layers 0 \"front\", 3"; when some layers are left out,
// "(layers 4, 5 left out)" follows, so that a report never hides them.
// With listed, at most that many of each are named, then "and N more".
std::string describeLayers(const std::vector<meshio::Layer> &foreground, const std::vector<meshio::Layer> &leftOut,
                           size_t listed = SIZE_MAX);

// "0-3, 7, 9-12", at most limit ranges, then "... (N more)".
std::string formatIndexRanges(const std::vector<uint32_t> &indices, size_t limit = 20);
std::string formatEdges(const std::vector<std::pair<uint32_t, uint32_t>> &edges, size_t limit = 20);

}  // namespace cli

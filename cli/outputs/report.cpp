#include "cli/outputs/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <nlohmann/json.hpp>

#include "cli/outputs/display_text.h"

namespace cli {
namespace {

using Json = nlohmann::ordered_json;

const char *kindName(sim::MessageKind kind)
{
    switch (kind) {
    case sim::MessageKind::Info: return "info";
    case sim::MessageKind::Error: return "error";
    case sim::MessageKind::Warning: return "warning";
    }
    return "info";
}

// Host bytes as the code page reads them, quoted and escaped as every text
// that reaches the terminal is (control characters, including the C1 range
// the code page maps its unassigned bytes to, as \u escapes).
std::string quotedText(std::string_view bytes) { return quotedDisplayText(decodeHostText(bytes)); }

// The dialog's label that shows the count (the text line), or else the first.
std::string dialogLabel(const sim::DialogRecord &dialog)
{
    for (size_t i = 0; i < dialog.controlTypes.size() && i < dialog.controlLabels.size(); ++i)
        if (dialog.controlTypes[i] == "TextControl") return dialog.controlLabels[i];
    return dialog.controlLabels.empty() ? std::string() : dialog.controlLabels.front();
}

template <typename T>
std::vector<T> difference(const std::vector<T> &from, const std::vector<T> &minus)
{
    std::vector<T> out;
    std::set_difference(from.begin(), from.end(), minus.begin(), minus.end(), std::back_inserter(out));
    return out;
}

void writeRun(std::ostream &out, const RunRecord &run)
{
    out << run.command << ": result " << run.result << '\n';
    for (const sim::JournalEntry &entry : run.hostCommands) {
        out << "  host command: " << (entry.name.empty() ? "(unknown command code)" : entry.name);
        for (const auto &arg : entry.args) out << ' ' << (arg ? quotedText(*arg) : "null");
        out << '\n';
    }
    for (const sim::Message &message : run.messages) {
        out << "  " << kindName(message.kind) << ": " << quotedText(message.text);
        if (message.detail) out << ", detail " << quotedText(*message.detail);
        out << '\n';
    }
    for (const sim::DialogRecord &dialog : run.dialogs) {
        out << "  dialog " << quotedText(dialog.title) << ':';
        for (size_t i = 0; i < dialog.controlLabels.size(); ++i)
            out << (i ? ", " : " ") << quotedText(dialog.controlLabels[i]);
        out << "; opened with " << dialog.initial;
        if (dialog.accepted)
            out << ", answered " << dialog.answered << ", accepted\n";
        else
            out << ", cancelled\n";
    }
    if (run.hostCommands.empty() && run.messages.empty() && run.dialogs.empty())
        out << "  no host commands, messages or dialogs\n";
    for (const std::string &breach : run.breaches) out << "  BREACH: " << displayText(breach) << '\n';
    for (const std::string &note : run.notServed) out << "  not served here: " << displayText(note) << '\n';
}

std::string counted(size_t count, const char *noun)
{
    return std::to_string(count) + ' ' + noun + (count == 1 ? "" : "s");
}

void writeCounts(std::ostream &out, const char *title, const meshio::Selection &selection)
{
    out << title << counted(selection.points.size(), "point") << ", " << counted(selection.polygons.size(), "polygon")
        << ", " << counted(selection.edges.size(), "edge") << '\n';
}

template <typename T, typename Format>
void writeChanges(std::ostream &out, const char *kind, const std::vector<T> &before, const std::vector<T> &after,
                  Format format)
{
    std::vector<T> added = difference(after, before);
    std::vector<T> removed = difference(before, after);
    if (!added.empty()) out << "  " << kind << " selected: " << format(added) << '\n';
    if (!removed.empty()) out << "  " << kind << " deselected: " << format(removed) << '\n';
}

// Indices ascending as [[first, last], ...]: a million selected polygons
// in a row are one range.
Json rangesJson(const std::vector<uint32_t> &indices)
{
    Json ranges = Json::array();
    for (size_t i = 0; i < indices.size();) {
        size_t j = i;
        while (j + 1 < indices.size() && indices[j + 1] == indices[j] + 1) ++j;
        ranges.push_back(Json::array({indices[i], indices[j]}));
        i = j + 1;
    }
    return ranges;
}

Json pairsJson(const std::vector<std::pair<uint32_t, uint32_t>> &edges)
{
    Json pairs = Json::array();
    for (auto [a, b] : edges) pairs.push_back(Json::array({a, b}));
    return pairs;
}

// A set of points or polygons, in the layout of the version.
Json indicesJson(const std::vector<uint32_t> &indices, int version)
{
    if (version == 1) return Json(indices);
    return Json{{"count", indices.size()}, {"ranges", rangesJson(indices)}};
}

Json edgesJson(const std::vector<std::pair<uint32_t, uint32_t>> &edges, int version)
{
    if (version == 1) return pairsJson(edges);
    return Json{{"count", edges.size()}, {"pairs", pairsJson(edges)}};
}

Json selectionJson(const meshio::Selection &selection, int version)
{
    return Json{{"points", indicesJson(selection.points, version)},
                {"polygons", indicesJson(selection.polygons, version)},
                {"edges", edgesJson(selection.edges, version)}};
}

// The number the label "(Max:       24)" shows, or null when it shows none.
Json labelNumber(const std::string &label)
{
    size_t colon = label.find(':');
    size_t first = label.find_first_of("-0123456789", colon == std::string::npos ? 0 : colon);
    if (first == std::string::npos) return nullptr;
    size_t end = label.find_first_not_of("0123456789", first + 1);
    std::string digits = label.substr(first, end == std::string::npos ? std::string::npos : end - first);
    char *stop = nullptr;
    long long value = std::strtoll(digits.c_str(), &stop, 10);
    if (stop == digits.c_str() || *stop != '\0') return nullptr;
    return value;
}

Json dialogJson(const std::vector<sim::DialogRecord> &dialogs)
{
    if (dialogs.empty()) return nullptr;
    const sim::DialogRecord &dialog = dialogs.front();
    std::string label = decodeHostText(dialogLabel(dialog));
    return Json{{"title", decodeHostText(dialog.title)},
                {"label", label},
                {"maximum", labelNumber(label)},
                {"initial", dialog.initial},
                {"answered", dialog.accepted ? Json(dialog.answered) : Json(nullptr)},
                {"accepted", dialog.accepted}};
}

Json runJson(const RunRecord &run)
{
    Json commands = Json::array();
    for (const sim::JournalEntry &entry : run.hostCommands) {
        Json args = Json::array();
        for (const auto &arg : entry.args) args.push_back(arg ? Json(decodeHostText(*arg)) : Json(nullptr));
        commands.push_back(Json{{"name", decodeHostText(entry.name)}, {"args", args}});
    }
    Json messages = Json::array();
    for (const sim::Message &message : run.messages) {
        messages.push_back(Json{{"kind", kindName(message.kind)},
                                {"text", decodeHostText(message.text)},
                                {"detail", message.detail ? Json(decodeHostText(*message.detail)) : Json(nullptr)}});
    }
    Json json{{"command", run.command},
              {"result", run.result},
              {"host_commands", commands},
              {"messages", messages},
              {"dialog", dialogJson(run.dialogs)}};
    if (!run.notServed.empty()) json["not_served"] = run.notServed;
    return json;
}

// A plain value as JSON; a text's bytes that are not UTF-8 as \xNN.
std::string primitiveJson(const Json &value)
{
    if (value.is_string()) return terminalSafeJson(Json(utf8Text(value.get_ref<const std::string &>())).dump());
    return value.dump();
}

// The whole value on one line; spaced after commas and colons for a person
// to read, or not (JSON Lines).
std::string dumpOneLine(const Json &value, bool spaced = true)
{
    if (value.is_primitive()) return primitiveJson(value);
    std::string text = value.is_array() ? "[" : "{";
    size_t i = 0;
    for (auto item = value.begin(); item != value.end(); ++item, ++i) {
        if (i) text += spaced ? ", " : ",";
        if (value.is_object()) text += primitiveJson(Json(item.key())) + (spaced ? ": " : ":");
        text += dumpOneLine(*item, spaced);
    }
    return text + (value.is_array() ? "]" : "}");
}

bool isFlatArray(const Json &value)
{
    return value.is_array() &&
           std::all_of(value.begin(), value.end(), [](const Json &item) { return item.is_primitive(); });
}

// A plain value, or an array of them, or an array of such arrays (edges).
bool isFlat(const Json &value)
{
    return value.is_primitive() || isFlatArray(value) ||
           (value.is_array() && std::all_of(value.begin(), value.end(), isFlatArray));
}

// Indented like dump(2), except that these stay on one line: arrays of plain
// values, arrays of such arrays (edges), and records whose members are such
// (a host command, a message, a selection).
void writeJson(std::ostream &out, const Json &value, int depth)
{
    bool oneLine =
        value.empty() || isFlat(value) || (value.is_object() && std::all_of(value.begin(), value.end(), isFlat));
    if (oneLine) {
        out << dumpOneLine(value);
        return;
    }
    const std::string indent(size_t(depth + 1) * 2, ' '), closing(size_t(depth) * 2, ' ');
    bool object = value.is_object();
    out << (object ? '{' : '[') << '\n';
    size_t i = 0;
    for (auto item = value.begin(); item != value.end(); ++item, ++i) {
        out << indent;
        if (object) out << primitiveJson(Json(item.key())) << ": ";
        writeJson(out, *item, depth + 1);
        out << (i + 1 < value.size() ? ",\n" : "\n");
    }
    out << closing << (object ? '}' : ']');
}

Json layersJson(const std::vector<meshio::Layer> &layers)
{
    Json list = Json::array();
    for (const meshio::Layer &layer : layers)
        list.push_back(Json{{"number", layer.number}, {"name", layer.name.empty() ? Json(nullptr) : Json(layer.name)}});
    return list;
}

template <typename T>
Json changeJson(const std::vector<T> &before, const std::vector<T> &after, const auto &toJson)
{
    return Json{{"selected", toJson(difference(after, before))}, {"deselected", toJson(difference(before, after))}};
}

Json changesJson(const RunReport &report, int version)
{
    auto indices = [version](const std::vector<uint32_t> &v) { return indicesJson(v, version); };
    auto edges = [version](const std::vector<std::pair<uint32_t, uint32_t>> &v) { return edgesJson(v, version); };
    const meshio::Selection &b = report.before, &a = report.after;
    return Json{{"points", changeJson(b.points, a.points, indices)},
                {"polygons", changeJson(b.polygons, a.polygons, indices)},
                {"edges", changeJson(b.edges, a.edges, edges)}};
}

Json reportJson(const RunReport &report, int version)
{
    Json runs = Json::array();
    for (const RunRecord &run : report.runs) runs.push_back(runJson(run));
    Json json{{"format_version", version},
              {"input", jsonName(report.input)},
              {"layers", layersJson(report.layers)},
              {"other_layers", layersJson(report.otherLayers)},
              {"warnings", report.warnings},
              {"runs", runs},
              {"selection_before", selectionJson(report.before, version)},
              {"selection", selectionJson(report.after, version)},
              {"changes", changesJson(report, version)}};
    if (const auto &geometry = report.geometryChanged) {
        // The selections are of two meshes numbered apart: no change between them is told.
        json["changes"] = nullptr;
        json["geometry"] = Json{{"points_before", geometry->pointsBefore},
                                {"polygons_before", geometry->polygonsBefore},
                                {"points_after", geometry->pointsAfter},
                                {"polygons_after", geometry->polygonsAfter}};
    }
    return json;
}

// Milliseconds to the microsecond.
double rounded(double milliseconds) { return std::round(milliseconds * 1000.0) / 1000.0; }

Json timingsJson(const RunReport &report, const Timings &timings)
{
    Json commands = Json::array();
    for (const RunRecord &run : report.runs)
        commands.push_back(Json{{"command", run.command}, {"ms", rounded(run.milliseconds)}});
    return Json{{"reading", rounded(timings.reading)},
                {"building", rounded(timings.building)},
                {"commands", commands},
                {"writing", rounded(timings.writing)}};
}

}  // namespace

std::string layerName(const meshio::Layer &layer)
{
    std::string name = std::to_string(layer.number);
    if (!layer.name.empty()) name.append(" ").append(quotedDisplayText(layer.name));
    return name;
}

std::string describeLayers(const std::vector<meshio::Layer> &foreground, const std::vector<meshio::Layer> &leftOut,
                           size_t listed)
{
    auto more = [&](size_t count) { return count > listed ? " and " + std::to_string(count - listed) + " more" : ""; };
    std::string text = foreground.size() == 1 ? "layer " : "layers ";
    for (size_t i = 0; i < foreground.size() && i < listed; ++i) text += (i ? ", " : "") + layerName(foreground[i]);
    text += more(foreground.size());
    if (!leftOut.empty()) {
        text += leftOut.size() == 1 ? " (layer " : " (layers ";
        for (size_t i = 0; i < leftOut.size() && i < listed; ++i)
            text += (i ? ", " : "") + std::to_string(leftOut[i].number);
        text += more(leftOut.size()) + " left out)";
    }
    return text;
}

std::string formatIndexRanges(const std::vector<uint32_t> &indices, size_t limit)
{
    std::string text;
    size_t ranges = 0, i = 0;
    for (; i < indices.size() && ranges < limit; ++ranges) {
        size_t j = i;
        while (j + 1 < indices.size() && indices[j + 1] == indices[j] + 1) ++j;
        if (!text.empty()) text += ", ";
        text += std::to_string(indices[i]);
        if (j > i) {
            text += '-';
            text += std::to_string(indices[j]);
        }
        i = j + 1;
    }
    if (i < indices.size()) text += ", ... (" + std::to_string(indices.size() - i) + " more)";
    return text;
}

std::string formatEdges(const std::vector<std::pair<uint32_t, uint32_t>> &edges, size_t limit)
{
    std::string text;
    size_t shown = std::min(limit, edges.size());
    for (size_t i = 0; i < shown; ++i) {
        if (i) text += ", ";
        text += std::to_string(edges[i].first);
        text += '-';
        text += std::to_string(edges[i].second);
    }
    if (shown < edges.size()) text += ", ... (" + std::to_string(edges.size() - shown) + " more)";
    return text;
}

void writeTextReport(std::ostream &out, const RunReport &report)
{
    out << displayName(report.input) << ": foreground " << describeLayers(report.layers, report.otherLayers) << '\n';
    for (const std::string &warning : report.warnings) out << "warning: " << displayText(warning) << '\n';
    for (const RunRecord &run : report.runs) writeRun(out, run);
    writeCounts(out, "selection before: ", report.before);
    writeCounts(out, "selection after:  ", report.after);
    if (report.geometryChanged) return;  // the warning above says why no change is told
    auto indices = [](const std::vector<uint32_t> &v) { return formatIndexRanges(v); };
    auto edges = [](const std::vector<std::pair<uint32_t, uint32_t>> &v) { return formatEdges(v); };
    writeChanges(out, "points", report.before.points, report.after.points, indices);
    writeChanges(out, "polygons", report.before.polygons, report.after.polygons, indices);
    writeChanges(out, "edges", report.before.edges, report.after.edges, edges);
}

void writeIndentedJson(std::ostream &out, const Json &value)
{
    writeJson(out, value, 0);
    out << '\n';
}

void writeJsonReport(std::ostream &out, const RunReport &report, int version)
{
    writeIndentedJson(out, reportJson(report, version));
}

void writeTextReport(std::ostream &out, const RunReport &report, const Timings &timings)
{
    writeTextReport(out, report);
    char line[160];
    auto row = [&](const std::string &what, double milliseconds) {
        std::snprintf(line, sizeof line, "  %-24s %12.3f\n", what.c_str(), milliseconds);
        out << line;
    };
    out << "timings (ms)\n";
    row("reading", timings.reading);
    row("building the host's mesh", timings.building);
    for (const RunRecord &run : report.runs) row(run.command, run.milliseconds);
    row("writing", timings.writing);
}

void writeJsonReport(std::ostream &out, const RunReport &report, const Timings &timings, int version)
{
    Json json = reportJson(report, version);
    json["timings"] = timingsJson(report, timings);
    writeIndentedJson(out, json);
}

Json runRecordJson(const RunRecord &run) { return runJson(run); }

Json selectionRecordJson(const meshio::Selection &selection, int version) { return selectionJson(selection, version); }

std::string jsonReportLine(const RunReport &report, int version)
{
    return dumpOneLine(reportJson(report, version), false);
}

Json readPastRecordJson(const std::vector<std::pair<std::string, uint64_t>> &readPast)
{
    Json list = Json::array();
    for (const auto &[keyword, count] : readPast) list.push_back(Json{{"statement", keyword}, {"count", count}});
    return list;
}

std::string batchReportLine(const RunReport &report, const std::string &status,
                            const std::vector<std::pair<std::string, uint64_t>> &readPast, int version,
                            const Timings *timings)
{
    Json json = reportJson(report, version);
    if (timings) json["timings"] = timingsJson(report, *timings);
    Json line{{"path", jsonName(report.input)},
              {"status", status},
              {"layers", layersJson(report.layers)},
              {"other_layers", layersJson(report.otherLayers)},
              {"statements_read_past", readPastRecordJson(readPast)},
              {"report", json}};
    return dumpOneLine(line, false);
}

std::string batchErrorLine(const std::string &path, const std::string &status, const std::string &error)
{
    Json line{{"path", jsonName(path)}, {"status", status}, {"error", error}};
    return dumpOneLine(line, false);
}

}  // namespace cli

// The records of wextools serve's JSON API (docs/page.md, "The API"):
// what the server answers, made from the session's view, and what it reads
// from a request's body, checked field by field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/serve/session_state.h"

namespace cli::serve {

using Json = nlohmann::ordered_json;

// The mesh, its layers, the module's commands, the selection modes, the
// host's version and the pictures' legend.
Json metaJson(const Session &session, const SessionView &view);

// The mesh for drawing, little-endian: "WXG1", point, polygon and vertex
// counts, the points' x y z (f32), each polygon's first vertex and one past
// the last (u32), the vertices, each point's and each polygon's layer (an
// index into meta's layers), the edge count and the edges' point pairs.
std::string geometryBytes(const meshio::Mesh &mesh, const std::vector<std::pair<uint32_t, uint32_t>> &edges);
constexpr uint32_t geometryMagic = 0x31475857;  // "WXG1" as the first four bytes

// The history, the selection now and before the last command, the mode,
// the foreground layers, the last command's outcome and the open dialog, as
// JSON text: the selections of a large mesh hold hundreds of thousands of
// ranges, written straight into the text.
std::string stateText(const SessionView &view);

// A command's outcome: its run as wextools run --json reports it, with the
// host's rules it broke.
Json commandJson(const RunRecord &run);
Json dialogJson(const ShownDialog &dialog);
// {"status": "done", "result", "state"} or {"status": "dialog", "dialog"}, as JSON text.
std::string progressText(const CommandProgress &progress, const SessionView &view);

// JSON text as the server sends it: one line, bytes that are not UTF-8 replaced.
std::string jsonText(const Json &json);

// The names of the selection modes, in the host's order of their values
// where the mode exists: "points", "polygons", "volume", "edges".
std::optional<int32_t> modeOfName(std::string_view name);
const char *modeName(int32_t mode);

// Request bodies. Each throws Refusal(bad) naming the field that is wrong.
Json parseBody(const std::string &body);
struct SelectRequest {
    SelectOperation operation = SelectOperation::set;
    std::optional<std::vector<uint32_t>> points, polygons;
    std::optional<std::vector<std::pair<uint32_t, uint32_t>>> edges;
};
SelectRequest parseSelect(const Json &body);
int32_t parseMode(const Json &body);
std::vector<uint32_t> parseForeground(const Json &body);
std::string parseCommand(const Json &body);
std::pair<uint64_t, DialogReply> parseDialogAnswer(const Json &body);

}  // namespace cli::serve

// The records of wextools serve's JSON API (docs/page.md, "The API"):
// what the server answers, made from the session's view, and what it reads
// from a request's body, checked field by field.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/serve/session.h"

namespace cli::serve {

using Json = nlohmann::ordered_json;

// What the commands read of each polygon, as the page colours and groups
// the polygons by it: its type, surface, part and sketch colour, each an
// index into a table of the values the mesh holds, which meta lists.
enum class Attribute : uint8_t { type, surface, part, color };
constexpr size_t attributeCount = 4;
struct PolygonTables {
    std::vector<uint32_t> types;           // type codes: FACE and PTCH first, then the others ascending
    std::vector<meshio::NameId> surfaces;  // texts in ascending byte order, then noName when a polygon has none
    std::vector<meshio::NameId> parts;
    std::vector<meshio::NameId> colors;
    std::array<std::vector<uint32_t>, attributeCount> ofPolygon;  // each polygon's index into each table
};
PolygonTables polygonTables(const meshio::Mesh &mesh);

// The host's sketch colours, which TrovaColor knows: name, the four bytes
// it tells a colour text by, and the colour the page draws it in.
struct SketchColor {
    const char *name;
    std::array<char, 4> code;
    std::array<uint8_t, 3> rgb;
};
std::span<const SketchColor> sketchColors();
// The sketch colour a "COLR" text counts as for TrovaColor: the one whose
// four bytes are the text's first four, its end counting as a zero byte;
// nullopt for a text that is none of them.
std::optional<size_t> sketchColorOf(std::string_view text);

// The mesh, its layers, the module's commands, the selection modes, the
// host's version, the pictures' legend, and the tables the polygons'
// attributes index.
Json metaJson(const Session &session, const SessionView &view, const PolygonTables &tables);

// The mesh for drawing, little-endian: "WXG1", point, polygon and vertex
// counts, the points' x y z (f32), each polygon's first vertex and one past
// the last (u32), the vertices, each point's and each polygon's layer (an
// index into meta's layers), the edge count and the edges' point pairs,
// then each polygon's type, surface, part and colour (u32 indices into
// meta's tables), table after table.
std::string geometryBytes(const meshio::Mesh &mesh, const std::vector<std::pair<uint32_t, uint32_t>> &edges,
                          const PolygonTables &tables);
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

// The name of a selection mode: "points", "polygons", "volume", "edges".
const char *modeName(int32_t mode);

// Request bodies. Each throws Refusal(bad) naming the field that is wrong.
Json parseBody(const std::string &body);
// A select is one of three forms: lists of elements (set, add, remove,
// made by the page's tool: "select", "box" or "lasso"); every element of a
// kind in the foreground (all, none, invert); or the foreground polygons
// of a group of an attribute's table (add, remove), as a legend row gives.
struct SelectRequest {
    SelectOperation operation = SelectOperation::set;
    std::optional<std::vector<uint32_t>> points, polygons;
    std::optional<std::vector<std::pair<uint32_t, uint32_t>>> edges;
    std::string tool = "select";
    std::optional<sim::Kind> kind;
    struct Group {
        Attribute by;
        std::vector<uint32_t> indices;  // into the attribute's table
    };
    std::optional<Group> group;
};
SelectRequest parseSelect(const Json &body, const PolygonTables &tables);
// Carries a select out on the session.
void applySelect(Session &session, const SelectRequest &request, const PolygonTables &tables);
size_t parseStep(const Json &body);
int32_t parseMode(const Json &body);
std::vector<uint32_t> parseForeground(const Json &body);
std::string parseCommand(const Json &body);
std::pair<uint64_t, DialogReply> parseDialogAnswer(const Json &body);

// What /api/download may give: the format's name (its query's format=) and
// the type the bytes are sent as.
struct DownloadFormat {
    const char *name;
    const char *contentType;
};
const DownloadFormat &parseDownloadFormat(const std::optional<std::string> &format);

}  // namespace cli::serve

#include "cli/serve/api_json.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include "cli/outputs/display_text.h"
#include "cli/outputs/picture.h"
#include "cli/outputs/report.h"
#include "cli/running/layers.h"
#include "cli/running/mesh_run.h"
#include "host/host_version.h"

namespace cli::serve {
namespace {

static_assert(std::endian::native == std::endian::little, "the geometry is sent in the machine's own byte order");

std::string hexColor(const std::array<uint8_t, 3> &rgb)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
    return text;
}

void appendNumber(std::string &out, uint32_t value)
{
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void appendPair(std::string &out, uint32_t a, uint32_t b)
{
    out += '[';
    appendNumber(out, a);
    out += ',';
    appendNumber(out, b);
    out += ']';
}

// Ascending indices as inclusive ranges: [[0,3],[7,7]].
void appendRanges(std::string &out, const std::vector<uint32_t> &indices)
{
    out += '[';
    for (size_t i = 0; i < indices.size();) {
        size_t j = i;
        while (j + 1 < indices.size() && indices[j + 1] == indices[j] + 1) ++j;
        if (i > 0) out += ',';
        appendPair(out, indices[i], indices[j]);
        i = j + 1;
    }
    out += ']';
}

// {"points":[[first,last],...],"polygons":[...],"edges":[[a,b],...]}
std::string selectionText(const meshio::Selection &selection)
{
    std::string out = "{\"points\":";
    appendRanges(out, selection.points);
    out += ",\"polygons\":";
    appendRanges(out, selection.polygons);
    out += ",\"edges\":[";
    for (size_t i = 0; i < selection.edges.size(); ++i) {
        if (i > 0) out += ',';
        appendPair(out, selection.edges[i].first, selection.edges[i].second);
    }
    out += "]}";
    return out;
}

Json layerName(const meshio::Layer &layer) { return layer.name.empty() ? Json(nullptr) : Json(layer.name); }

[[noreturn]] void bad(const std::string &what) { throw Refusal(Refusal::bad, what); }

// A value of the request as a message quotes it: its JSON, printable, and short.
std::string shown(const Json &value)
{
    std::string text = displayText(value.dump(-1, ' ', false, Json::error_handler_t::replace));
    return text.size() > 40 ? text.substr(0, 40) + "..." : text;
}

// A word of one of the API's enumerations, and what it stands for.
template <class T>
struct Word {
    const char *name;
    T value;
};

// A select's op: a change by the elements given, or by every element of a
// kind in the foreground (wholeKind).
struct SelectOp {
    const char *name;
    SelectOperation value;
    bool wholeKind;
};
constexpr SelectOp selectOps[] = {
    {"set", SelectOperation::set, false},       {"add", SelectOperation::add, false},
    {"remove", SelectOperation::remove, false}, {"all", SelectOperation::add, true},
    {"none", SelectOperation::remove, true},    {"invert", SelectOperation::invert, true},
};
constexpr Word<sim::Kind> kinds[] = {
    {"points", sim::Kind::Point}, {"polygons", sim::Kind::Polygon}, {"edges", sim::Kind::Edge}};
constexpr Word<Attribute> attributes[] = {
    {"type", Attribute::type}, {"surface", Attribute::surface}, {"part", Attribute::part}, {"color", Attribute::color}};
// The page's tools that make a select of lists, as its history step is labelled.
constexpr Word<bool> tools[] = {{"select", true}, {"box", true}, {"lasso", true}};
constexpr Word<DialogReply::Action> answers[] = {
    {"ok", DialogReply::ok}, {"cancel", DialogReply::cancel}, {"type", DialogReply::type}, {"key", DialogReply::key}};
constexpr DownloadFormat downloadFormats[] = {{"lwo", "application/octet-stream"},
                                              {"json", "application/json; charset=utf-8"}};

// The entry of table (records with a name) that value names; a refusal
// naming the field and every name of the table otherwise.
template <class Table>
const auto &wordOf(const Json &value, const std::string &field, const Table &table)
{
    if (value.is_string())
        for (const auto &entry : table)
            if (value.get_ref<const std::string &>() == entry.name) return entry;
    std::string names;
    size_t count = std::size(table), i = 0;
    for (const auto &entry : table) {
        names += i == 0 ? "" : (i + 1 == count ? " or " : ", ");
        names += std::string("\"") + entry.name + "\"";
        ++i;
    }
    bad(field + ": " + shown(value) + " is not " + names);
}

// The body's members must be among those named.
void onlyFields(const Json &body, std::initializer_list<const char *> names)
{
    for (auto item = body.begin(); item != body.end(); ++item) {
        bool known = false;
        for (const char *name : names) known = known || item.key() == name;
        if (!known) bad("\"" + displayText(item.key()) + "\" is not a field of this request");
    }
}

const Json &field(const Json &body, const char *name)
{
    auto found = body.find(name);
    if (found == body.end()) bad(std::string(name) + ": missing");
    return *found;
}

uint32_t index(const Json &value, const std::string &where, uint64_t largest = UINT32_MAX)
{
    if (!value.is_number_unsigned() || value.get<uint64_t>() > largest)
        bad(where + ": " + shown(value) + " is not an index (0 to " + std::to_string(largest) + ")");
    return static_cast<uint32_t>(value.get<uint64_t>());
}

// A list of indices and inclusive ranges [first, last].
std::vector<uint32_t> indexList(const Json &value, const std::string &name)
{
    if (!value.is_array()) bad(name + ": not a list of indices");
    std::vector<uint32_t> indices;
    for (size_t i = 0; i < value.size(); ++i) {
        const Json &item = value[i];
        std::string where = name + "[" + std::to_string(i) + "]";
        if (!item.is_array()) {
            indices.push_back(index(item, where));
            continue;
        }
        if (item.size() != 2) bad(where + ": a range is [first, last]");
        uint32_t first = index(item[0], where), last = index(item[1], where);
        if (last < first) bad(where + ": the range runs backwards");
        if (last - first > (uint32_t(1) << 28)) bad(where + ": the range is longer than any mesh");
        for (uint64_t k = first; k <= last; ++k) indices.push_back(static_cast<uint32_t>(k));
    }
    return indices;
}

// A whole number of 32 bits; nullopt for any other value (a fraction, one
// too large either way, an unsigned one past the signed range).
std::optional<int32_t> wholeNumber(const Json &value)
{
    if (value.is_number_unsigned())
        return value.get<uint64_t>() <= uint64_t(std::numeric_limits<int32_t>::max())
                   ? std::optional<int32_t>(int32_t(value.get<uint64_t>()))
                   : std::nullopt;
    if (!value.is_number_integer()) return std::nullopt;
    int64_t number = value.get<int64_t>();
    if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return int32_t(number);
}

std::vector<std::pair<uint32_t, uint32_t>> edgeList(const Json &value)
{
    if (!value.is_array()) bad("edges: not a list of point pairs");
    std::vector<std::pair<uint32_t, uint32_t>> edges;
    for (size_t i = 0; i < value.size(); ++i) {
        std::string where = "edges[" + std::to_string(i) + "]";
        if (!value[i].is_array() || value[i].size() != 2) bad(where + ": an edge is a pair of point indices");
        edges.emplace_back(index(value[i][0], where), index(value[i][1], where));
    }
    return edges;
}

// The host's sketch colours, in the order TrovaColor counts them.
constexpr SketchColor sketchColorTable[] = {
    {"Black", {'B', 'l', 'a', 'c'}, {26, 26, 26}},     {"DkBlue", {'D', 'k', 'B', 'l'}, {31, 47, 143}},
    {"DkGreen", {'D', 'k', 'G', 'r'}, {30, 107, 42}},  {"DkRed", {'D', 'k', 'R', 'e'}, {139, 26, 26}},
    {"Purple", {'P', 'u', 'r', 'p'}, {123, 47, 142}},  {"Brown", {'B', 'r', 'o', 'w'}, {139, 90, 43}},
    {"Gray", {'G', 'r', 'a', 'y'}, {140, 140, 140}},   {"Blue", {'B', 'l', 'u', 'e'}, {47, 111, 255}},
    {"Green", {'G', 'r', 'e', 'e'}, {60, 200, 60}},    {"Red", {'R', 'e', 'd', '\0'}, {255, 42, 42}},
    {"Magenta", {'M', 'a', 'g', 'e'}, {255, 51, 204}}, {"Orange", {'O', 'r', 'a', 'n'}, {255, 154, 26}},
    {"White", {'W', 'h', 'i', 't'}, {245, 245, 245}},
};

// A table of a tag's texts: the texts the polygons have, in ascending byte
// order, and noName last when some polygon has none; each polygon's index.
std::vector<meshio::NameId> nameTable(const meshio::Mesh &mesh, meshio::NameId meshio::Polygon::*tag,
                                      std::vector<uint32_t> &ofPolygon)
{
    std::vector<uint32_t> place(mesh.names.size() + 1, UINT32_MAX);  // the last slot: noName
    auto slot = [&](meshio::NameId name) -> uint32_t & {
        return place[name == meshio::noName ? mesh.names.size() : name];
    };
    for (const meshio::Polygon &polygon : mesh.polygons) slot(polygon.*tag) = 0;
    std::vector<meshio::NameId> table;
    for (meshio::NameId name = 0; name < mesh.names.size(); ++name)
        if (place[name] == 0) table.push_back(name);
    std::sort(table.begin(), table.end(),
              [&](meshio::NameId a, meshio::NameId b) { return mesh.names[a] < mesh.names[b]; });
    if (place[mesh.names.size()] == 0) table.push_back(meshio::noName);
    for (uint32_t i = 0; i < table.size(); ++i) slot(table[i]) = i;
    ofPolygon.resize(mesh.polygons.size());
    for (size_t p = 0; p < mesh.polygons.size(); ++p) ofPolygon[p] = slot(mesh.polygons[p].*tag);
    return table;
}

std::vector<uint32_t> typeTable(const meshio::Mesh &mesh, std::vector<uint32_t> &ofPolygon)
{
    std::vector<uint32_t> table = {meshio::faceType, meshio::patchType};
    for (const meshio::Polygon &polygon : mesh.polygons)
        if (std::find(table.begin(), table.end(), polygon.type) == table.end()) table.push_back(polygon.type);
    std::sort(table.begin() + 2, table.end());
    ofPolygon.resize(mesh.polygons.size());
    uint32_t lastType = meshio::faceType, lastIndex = 0;
    for (size_t p = 0; p < mesh.polygons.size(); ++p) {
        uint32_t type = mesh.polygons[p].type;
        if (type != lastType) {
            lastType = type;
            lastIndex = uint32_t(std::find(table.begin(), table.end(), type) - table.begin());
        }
        ofPolygon[p] = lastIndex;
    }
    return table;
}

const char *typeKind(uint32_t type)
{
    return type == meshio::faceType ? "face" : type == meshio::patchType ? "subpatch" : "other";
}

Json nameList(const meshio::Mesh &mesh, const std::vector<meshio::NameId> &table)
{
    Json list = Json::array();
    for (meshio::NameId name : table) list.push_back(name == meshio::noName ? Json(nullptr) : Json(mesh.names[name]));
    return list;
}

const std::vector<uint32_t> &tableOf(const PolygonTables &tables, Attribute by)
{
    static const std::vector<uint32_t> none;
    switch (by) {
    case Attribute::type: return tables.types;
    case Attribute::surface: return tables.surfaces;
    case Attribute::part: return tables.parts;
    case Attribute::color: return tables.colors;
    }
    return none;
}

const char *attributeName(Attribute by)
{
    for (const Word<Attribute> &attribute : attributes)
        if (attribute.value == by) return attribute.name;
    return "";
}

}  // namespace

PolygonTables polygonTables(const meshio::Mesh &mesh)
{
    PolygonTables tables;
    tables.types = typeTable(mesh, tables.ofPolygon[size_t(Attribute::type)]);
    tables.surfaces = nameTable(mesh, &meshio::Polygon::surface, tables.ofPolygon[size_t(Attribute::surface)]);
    tables.parts = nameTable(mesh, &meshio::Polygon::part, tables.ofPolygon[size_t(Attribute::part)]);
    tables.colors = nameTable(mesh, &meshio::Polygon::color, tables.ofPolygon[size_t(Attribute::color)]);
    return tables;
}

std::span<const SketchColor> sketchColors() { return sketchColorTable; }

std::optional<size_t> sketchColorOf(std::string_view text)
{
    text = text.substr(0, text.find('\0'));  // the host hands the text over up to its first zero byte
    for (size_t i = 0; i < std::size(sketchColorTable); ++i) {
        const std::array<char, 4> &code = sketchColorTable[i].code;
        bool same = true;
        for (size_t k = 0; k < 4 && same; ++k) same = (k < text.size() ? text[k] : '\0') == code[k];
        if (same) return i;
    }
    return std::nullopt;
}

const char *modeName(int32_t mode)
{
    for (const SelectionModeName &known : selectionModeNames())
        if (known.mode == mode) return known.name;
    return "polygons";
}

Json metaJson(const Session &session, const SessionView &view, const PolygonTables &tables)
{
    const meshio::Mesh &mesh = view.mesh;
    std::vector<size_t> points(mesh.layers.size()), polygons(mesh.layers.size());
    for (size_t p = 0; p < mesh.points.size(); ++p) {
        uint32_t layer = p < mesh.pointLayers.size() ? mesh.pointLayers[p] : 0;  // none given: the first
        if (layer < points.size()) ++points[layer];
    }
    for (const meshio::Polygon &polygon : mesh.polygons)
        if (polygon.layer < polygons.size()) ++polygons[polygon.layer];
    Json layers = Json::array();
    for (size_t i = 0; i < mesh.layers.size(); ++i)
        layers.push_back(Json{{"number", mesh.layers[i].number},
                              {"name", layerName(mesh.layers[i])},
                              {"points", points[i]},
                              {"polygons", polygons[i]}});
    Json commands = Json::array();
    for (const std::string &command : session.commands()) commands.push_back(command);
    Json modes = Json::array();
    for (const SelectionModeName &mode : selectionModeNames()) modes.push_back(mode.name);
    Json host = nullptr;
    if (std::optional<uintptr_t> word = session.productWord()) {
        HostVersion version = decodeHostVersion(*word);
        host = Json{{"build", version.build}, {"major", version.major}};
    }
    Json legend = Json::array();
    for (const LegendMark &mark : legendMarks())
        legend.push_back(Json{{"mark", mark.name}, {"text", mark.text}, {"color", hexColor(mark.color)}});
    Json types = Json::array();
    for (uint32_t type : tables.types)
        types.push_back(Json{{"code", meshio::typeText(type)}, {"kind", typeKind(type)}});
    Json colors = Json::array();
    for (meshio::NameId name : tables.colors) {
        std::optional<size_t> sketch = name == meshio::noName ? std::nullopt : sketchColorOf(mesh.names[name]);
        colors.push_back(Json{{"name", name == meshio::noName ? Json(nullptr) : Json(mesh.names[name])},
                              {"sketch", sketch ? Json(*sketch) : Json(nullptr)}});
    }
    Json sketch = Json::array();
    for (const SketchColor &color : sketchColors())
        sketch.push_back(Json{{"name", color.name},
                              {"code", std::string(color.code.data(), strnlen(color.code.data(), 4))},
                              {"color", hexColor(color.rgb)}});
    return Json{
        {"file", std::filesystem::path(session.meshPath()).filename().string()},
        {"points", mesh.points.size()},
        {"polygons", mesh.polygons.size()},
        {"edges", session.edges().size()},
        {"layers", layers},
        {"commands", commands},
        {"modes", modes},
        {"host", host},
        {"legend", legend},
        {"outline", hexColor({PictureColors::outline[0], PictureColors::outline[1], PictureColors::outline[2]})},
        {"types", types},
        {"surfaces", nameList(mesh, tables.surfaces)},
        {"parts", nameList(mesh, tables.parts)},
        {"colors", colors},
        {"sketchColors", sketch}};
}

std::string geometryBytes(const meshio::Mesh &mesh, const std::vector<std::pair<uint32_t, uint32_t>> &edges,
                          const PolygonTables &tables)
{
    std::vector<uint32_t> words;
    const size_t points = mesh.points.size(), polygons = mesh.polygons.size();
    size_t vertices = 0;
    for (const meshio::Polygon &polygon : mesh.polygons) vertices += polygon.vertexCount;
    words.reserve(4 + 3 * points + polygons + 1 + vertices + points + polygons + 1 + 2 * edges.size() +
                  attributeCount * polygons);
    words.insert(words.end(), {geometryMagic, uint32_t(points), uint32_t(polygons), uint32_t(vertices)});
    for (const auto &point : mesh.points)
        for (float coordinate : point) words.push_back(std::bit_cast<uint32_t>(coordinate));
    uint32_t start = 0;
    for (const meshio::Polygon &polygon : mesh.polygons) {
        words.push_back(start);
        start += polygon.vertexCount;
    }
    words.push_back(start);
    for (const meshio::Polygon &polygon : mesh.polygons) {
        auto list = mesh.verticesOf(polygon);
        words.insert(words.end(), list.begin(), list.end());
    }
    for (size_t p = 0; p < points; ++p) words.push_back(p < mesh.pointLayers.size() ? mesh.pointLayers[p] : 0);
    for (const meshio::Polygon &polygon : mesh.polygons) words.push_back(polygon.layer);
    words.push_back(uint32_t(edges.size()));
    for (auto [a, b] : edges) words.insert(words.end(), {a, b});
    for (const std::vector<uint32_t> &indices : tables.ofPolygon)
        words.insert(words.end(), indices.begin(), indices.end());
    std::string bytes(words.size() * sizeof(uint32_t), '\0');
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

Json commandJson(const RunRecord &run)
{
    Json json = runRecordJson(run);
    Json breaches = Json::array();
    for (const std::string &breach : run.breaches) {
        size_t colon = breach.find(": ");
        breaches.push_back(Json{{"rule", breach.substr(0, colon)}, {"text", breach}});
    }
    json["breaches"] = breaches;
    return json;
}

Json dialogJson(const ShownDialog &dialog)
{
    Json controls = Json::array();
    for (size_t i = 0; i < dialog.controls.size(); ++i) {
        const ShownDialog::Control &control = dialog.controls[i];
        Json json{{"id", std::to_string(i)},
                  {"type", control.type},
                  {"kind", control.type == "NumControl"    ? "integer"
                           : control.type == "TextControl" ? "text"
                                                           : "other"},
                  {"label", decodeHostText(control.label)}};
        if (control.value) json["value"] = *control.value;
        if (control.type == "TextControl") {
            Json lines = Json::array();
            for (const std::string &line : control.lines) lines.push_back(decodeHostText(line));
            json["lines"] = lines;
        }
        controls.push_back(json);
    }
    return Json{{"id", dialog.id},
                {"title", decodeHostText(dialog.title)},
                {"controls", controls},
                {"buttons", Json::array({"OK", "Cancel"})}};
}

std::string jsonText(const Json &json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string stateText(const SessionView &view)
{
    Json history = Json::array();
    for (size_t i = 0; i < view.history.size(); ++i) {
        const HistoryStep &step = view.history[i];
        history.push_back(Json{
            {"step", i},
            {"label", step.label},
            {"counts", Json{{"points", step.counts[0]}, {"polygons", step.counts[1]}, {"edges", step.counts[2]}}}});
    }
    Json foreground = Json::array();
    for (uint32_t layer : view.foreground) foreground.push_back(view.mesh.layers[layer].number);
    Json small{{"step", view.step},
               {"steps", view.history.size()},
               {"mode", modeName(view.mode)},
               {"foreground", foreground},
               {"history", history},
               {"last", view.last ? commandJson(*view.last) : Json(nullptr)},
               {"dialog", view.dialog ? dialogJson(*view.dialog) : Json(nullptr)},
               {"busy", view.busy}};
    std::string text = jsonText(small);
    text.pop_back();  // the closing brace: the selections follow
    text += ",\"selection\":";
    text += selectionText(view.history[view.step].selection);
    text += ",\"before\":";
    text += view.before ? selectionText(*view.before) : "null";
    text += '}';
    return text;
}

std::string progressText(const CommandProgress &progress, const SessionView &view)
{
    if (progress.dialog) return jsonText(Json{{"status", "dialog"}, {"dialog", dialogJson(*progress.dialog)}});
    Json head{{"status", "done"}, {"result", progress.done ? commandJson(*progress.done) : Json(nullptr)}};
    std::string text = jsonText(head);
    text.pop_back();
    text += ",\"state\":";
    text += stateText(view);
    text += '}';
    return text;
}

Json parseBody(const std::string &body)
{
    Json json;
    try {
        json = Json::parse(body);
    } catch (const Json::parse_error &error) {
        // Where it stops being JSON, and the bytes about there.
        if (error.byte == 0 || error.byte > body.size()) bad("the body is not JSON: it ends in the middle of a value");
        size_t from = error.byte - 1 < 12 ? 0 : error.byte - 1 - 12;
        bad("the body is not JSON at byte " + std::to_string(error.byte) +
            ", near: " + displayText(body.substr(from, 24)));
    } catch (const Json::out_of_range &error) {
        // A number past what a double holds: the library quotes it as 'text'.
        std::string what = error.what();
        size_t open = what.find('\''), close = what.rfind('\'');
        std::string number = open < close ? what.substr(open + 1, close - open - 1) : std::string();
        bad("the body holds a number out of range" + (number.empty() ? "" : ": " + displayText(number.substr(0, 40))));
    } catch (const Json::exception &) {
        bad("the body is not JSON this server can read");
    }
    if (!json.is_object()) bad("the body is not a JSON object");
    return json;
}

SelectRequest parseSelect(const Json &body, const PolygonTables &tables)
{
    onlyFields(body, {"op", "points", "polygons", "edges", "tool", "kind", "group"});
    SelectRequest request;
    const SelectOp &op = wordOf(field(body, "op"), "op", selectOps);
    request.operation = op.value;
    const bool lists = body.contains("points") || body.contains("polygons") || body.contains("edges");
    if (op.wholeKind) {
        if (lists || body.contains("group") || body.contains("tool"))
            bad(std::string("op: \"") + op.name + "\" takes a kind only");
        request.kind = wordOf(field(body, "kind"), "kind", kinds).value;
        request.tool = op.name;
        return request;
    }
    if (body.contains("kind")) bad("kind: only with \"all\", \"none\" or \"invert\"");
    if (body.contains("group")) {
        if (lists || body.contains("tool")) bad("group: takes no lists of elements and no tool");
        if (request.operation == SelectOperation::set) bad("group: added or removed, not set");
        const Json &group = body["group"];
        if (!group.is_object()) bad("group: not {\"by\", \"indices\"}");
        onlyFields(group, {"by", "indices"});
        const Attribute by = wordOf(field(group, "by"), "group.by", attributes).value;
        size_t size = tableOf(tables, by).size();
        std::vector<uint32_t> indices = indexList(field(group, "indices"), "group.indices");
        for (uint32_t i : indices)
            if (i >= size)
                bad("group.indices: " + std::to_string(i) + " is not in the " + attributeName(by) + " table (it has " +
                    std::to_string(size) + ")");
        request.group = SelectRequest::Group{by, std::move(indices)};
        request.tool = attributeName(by);
        return request;
    }
    if (body.contains("tool")) request.tool = wordOf(body["tool"], "tool", tools).name;
    if (body.contains("points")) request.points = indexList(body["points"], "points");
    if (body.contains("polygons")) request.polygons = indexList(body["polygons"], "polygons");
    if (body.contains("edges")) request.edges = edgeList(body["edges"]);
    return request;
}

void applySelect(Session &session, const SelectRequest &request, const PolygonTables &tables)
{
    if (request.kind) {
        session.selectForeground(request.operation, *request.kind, {}, request.tool);
    } else if (request.group) {
        const std::vector<uint32_t> &of = tables.ofPolygon[size_t(request.group->by)];
        std::vector<bool> chosen(tableOf(tables, request.group->by).size(), false);
        for (uint32_t i : request.group->indices) chosen[i] = true;
        session.selectForeground(
            request.operation, sim::Kind::Polygon, [&](uint32_t polygon) { return chosen[of[polygon]]; }, request.tool);
    } else {
        session.select(request.operation, request.points, request.polygons, request.edges, request.tool);
    }
}

size_t parseStep(const Json &body)
{
    onlyFields(body, {"step"});
    return index(field(body, "step"), "step");
}

int32_t parseMode(const Json &body)
{
    onlyFields(body, {"mode"});
    return wordOf(field(body, "mode"), "mode", selectionModeNames()).mode;
}

std::vector<uint32_t> parseForeground(const Json &body)
{
    onlyFields(body, {"foreground"});
    const Json &list = field(body, "foreground");
    if (!list.is_array()) bad("foreground: not a list of layer numbers");
    std::vector<uint32_t> numbers;
    for (size_t i = 0; i < list.size(); ++i)
        numbers.push_back(index(list[i], "foreground[" + std::to_string(i) + "]", UINT16_MAX));
    if (std::optional<std::string> twice = layerNamedTwice(numbers)) bad("foreground: " + shown(list) + " " + *twice);
    return numbers;
}

std::string parseCommand(const Json &body)
{
    onlyFields(body, {"command"});
    const Json &command = field(body, "command");
    if (!command.is_string()) bad("command: not a command's name");
    return command.get<std::string>();
}

std::pair<uint64_t, DialogReply> parseDialogAnswer(const Json &body)
{
    onlyFields(body, {"id", "answer", "values", "key"});
    const Json &id = field(body, "id");
    if (!id.is_number_unsigned()) bad("id: not a dialog's id");
    DialogReply reply;
    reply.action = wordOf(field(body, "answer"), "answer", answers).value;
    if (body.contains("values")) {
        const Json &values = body["values"];
        if (!values.is_object()) bad("values: not an object of control ids and values");
        for (auto item = values.begin(); item != values.end(); ++item) {
            const std::string &control = item.key();
            bool digits =
                !control.empty() && control.size() < 6 && control.find_first_not_of("0123456789") == std::string::npos;
            if (!digits) bad("values: \"" + displayText(control) + "\" is not a control's id");
            std::optional<int32_t> value = wholeNumber(item.value());
            if (!value) bad("values: the value of control " + control + " is not a whole number (32 bits)");
            reply.values.emplace_back(std::stoul(control), *value);
        }
    }
    if (reply.action == DialogReply::key)
        reply.keyCode = static_cast<int32_t>(index(field(body, "key"), "key", 0xFFFF));
    return {id.get<uint64_t>(), reply};
}

const DownloadFormat &parseDownloadFormat(const std::optional<std::string> &format)
{
    if (!format) bad("format: missing (as in /api/download?format=json)");
    return wordOf(Json(*format), "format", downloadFormats);
}

}  // namespace cli::serve

#include "cli/serve/api_json.h"

#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include "cli/outputs/display_text.h"
#include "cli/outputs/picture.h"
#include "cli/outputs/report.h"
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
        bad(where + ": " + displayText(value.dump(-1, ' ', false, Json::error_handler_t::replace)) +
            " is not an index (0 to " + std::to_string(largest) + ")");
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

}  // namespace

std::optional<int32_t> modeOfName(std::string_view name)
{
    for (const SelectionModeName &mode : selectionModeNames())
        if (name == mode.name) return mode.mode;
    return std::nullopt;
}

const char *modeName(int32_t mode)
{
    for (const SelectionModeName &known : selectionModeNames())
        if (known.mode == mode) return known.name;
    return "polygons";
}

Json metaJson(const Session &session, const SessionView &view)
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
        {"outline", hexColor({PictureColors::outline[0], PictureColors::outline[1], PictureColors::outline[2]})}};
}

std::string geometryBytes(const meshio::Mesh &mesh, const std::vector<std::pair<uint32_t, uint32_t>> &edges)
{
    std::vector<uint32_t> words;
    const size_t points = mesh.points.size(), polygons = mesh.polygons.size();
    size_t vertices = 0;
    for (const meshio::Polygon &polygon : mesh.polygons) vertices += polygon.vertexCount;
    words.reserve(4 + 3 * points + polygons + 1 + vertices + points + polygons + 1 + 2 * edges.size());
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
        std::string what = error.what();
        size_t start = what.find("] ");
        bad("the body is not JSON: " + (start == std::string::npos ? what : what.substr(start + 2)));
    }
    if (!json.is_object()) bad("the body is not a JSON object");
    return json;
}

SelectRequest parseSelect(const Json &body)
{
    onlyFields(body, {"op", "points", "polygons", "edges"});
    SelectRequest request;
    const Json &op = field(body, "op");
    if (op == "set")
        request.operation = SelectOperation::set;
    else if (op == "add")
        request.operation = SelectOperation::add;
    else if (op == "remove")
        request.operation = SelectOperation::remove;
    else
        bad("op: not \"set\", \"add\" or \"remove\"");
    if (body.contains("points")) request.points = indexList(body["points"], "points");
    if (body.contains("polygons")) request.polygons = indexList(body["polygons"], "polygons");
    if (body.contains("edges")) request.edges = edgeList(body["edges"]);
    return request;
}

int32_t parseMode(const Json &body)
{
    onlyFields(body, {"mode"});
    const Json &mode = field(body, "mode");
    std::optional<int32_t> value = mode.is_string() ? modeOfName(mode.get<std::string>()) : std::nullopt;
    if (!value) bad("mode: not one of points, polygons, volume, edges");
    return *value;
}

std::vector<uint32_t> parseForeground(const Json &body)
{
    onlyFields(body, {"foreground"});
    const Json &list = field(body, "foreground");
    if (!list.is_array()) bad("foreground: not a list of layer numbers");
    std::vector<uint32_t> numbers;
    for (size_t i = 0; i < list.size(); ++i)
        numbers.push_back(index(list[i], "foreground[" + std::to_string(i) + "]", UINT16_MAX));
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
    const Json &answer = field(body, "answer");
    if (answer == "ok")
        reply.action = DialogReply::ok;
    else if (answer == "cancel")
        reply.action = DialogReply::cancel;
    else if (answer == "type")
        reply.action = DialogReply::type;
    else if (answer == "key")
        reply.action = DialogReply::key;
    else
        bad("answer: not \"ok\", \"cancel\", \"type\" or \"key\"");
    if (body.contains("values")) {
        const Json &values = body["values"];
        if (!values.is_object()) bad("values: not an object of control ids and values");
        for (auto item = values.begin(); item != values.end(); ++item) {
            const std::string &control = item.key();
            bool digits =
                !control.empty() && control.size() < 6 && control.find_first_not_of("0123456789") == std::string::npos;
            if (!digits) bad("values: \"" + displayText(control) + "\" is not a control's id");
            const Json &value = item.value();
            if (!value.is_number_integer() || value.get<int64_t>() < std::numeric_limits<int32_t>::min() ||
                value.get<int64_t>() > std::numeric_limits<int32_t>::max())
                bad("values: the value of control " + control + " is not a whole number (32 bits)");
            reply.values.emplace_back(std::stoul(control), static_cast<int32_t>(value.get<int64_t>()));
        }
    }
    if (reply.action == DialogReply::key)
        reply.keyCode = static_cast<int32_t>(index(field(body, "key"), "key", 0xFFFF));
    return {id.get<uint64_t>(), reply};
}

}  // namespace cli::serve

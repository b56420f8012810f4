// The JSON mesh format of the project (see README.md, "JSON mesh format"):
// read with nlohmann-json into a document, then checked member by member so
// that a message can name where in the file a value is wrong.
#include <algorithm>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "meshio/mesh_check.h"
#include "meshio/meshio.h"

namespace meshio {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Line and column (both from 1) of a byte offset in text.
std::string lineAndColumn(const std::string &text, size_t offset) {
    offset = std::min(offset, text.size());
    size_t line = 1 + size_t(std::count(text.begin(), text.begin() + std::ptrdiff_t(offset), '\n'));
    size_t lineStart = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    size_t column = offset - (lineStart == std::string::npos || offset == 0 ? 0 : lineStart + 1) + 1;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// nlohmann's message without its "[json.exception...] parse error at ...: " lead.
std::string parseProblem(const json::parse_error &e) {
    std::string what = e.what();
    if (size_t colon = what.find(": "); colon != std::string::npos && what.find("parse error") < colon) {
        return what.substr(colon + 2);
    }
    return what;
}

// Where a value sits in the document, as a JSON pointer ("/polygons/3/type");
// kept as its parts and only spelled out for a message.
class Path {
public:
    Path operator/(const char *key) const { return with(Part{key, 0}); }
    Path operator/(size_t index) const { return with(Part{nullptr, index}); }
    std::string str() const {
        std::string text;
        for (size_t i = 0; i < depth_; ++i) {
            text += '/';
            text += parts_[i].key != nullptr ? std::string(parts_[i].key) : std::to_string(parts_[i].index);
        }
        return text.empty() ? "/" : text;
    }

private:
    struct Part {
        const char *key;
        size_t index;
    };
    Path with(Part part) const {
        Path next = *this;
        if (next.depth_ < next.parts_.size()) {
            next.parts_[next.depth_++] = part;
        }
        return next;
    }
    std::array<Part, 4> parts_{};
    size_t depth_ = 0;
};

const Path root;

class JsonReader {
public:
    JsonReader(const std::string &text, const std::string &name) : text_(text), name_(name) {}

    // A number too large for a double: nlohmann quotes the number's text but
    // not where it is, so the text is looked for in the file.
    std::string numberProblem(const json::out_of_range &e) const {
        std::string what = e.what();
        size_t open = what.find('\'');
        size_t close = open == std::string::npos ? open : what.find('\'', open + 1);
        std::string where;
        if (close != std::string::npos) {
            if (size_t at = text_.find(what.substr(open + 1, close - open - 1)); at != std::string::npos) {
                where = lineAndColumn(text_, at) + ": ";
            }
        }
        std::string problem = what.substr(what.find("] ") == std::string::npos ? 0 : what.find("] ") + 2);
        return where + problem;
    }

    Mesh read() {
        json doc;
        try {
            doc = json::parse(text_);
        } catch (const json::parse_error &e) {
            // e.byte counts from 1 and points just past the offending character.
            size_t at = e.byte == 0 ? 0 : e.byte - 1;
            throw Error(name_ + ": " + lineAndColumn(text_, at) + ": " + parseProblem(e));
        } catch (const json::out_of_range &e) {
            throw Error(name_ + ": " + numberProblem(e));
        }
        if (!doc.is_object()) {
            fail(root, "the top level is not a JSON object");
        }
        readLayers(doc);
        readPoints(doc);
        readPolygons(doc);
        readSelection(doc);
        return std::move(mesh_);
    }

private:
    [[noreturn]] void fail(const Path &where, const std::string &what) const {
        throw Error(name_ + ": at " + where.str() + ": " + what);
    }

    const json *member(const json &object, const char *key) const {
        auto it = object.find(key);
        return it == object.end() ? nullptr : &*it;
    }

    const json &array(const json &value, const Path &where) const {
        if (!value.is_array()) {
            fail(where, "expected an array");
        }
        return value;
    }

    uint32_t index(const json &value, const Path &where, size_t count, const char *what) const {
        if (!value.is_number_unsigned()) {
            fail(where, std::string("expected a ") + what + " index (a whole number from 0)");
        }
        uint64_t v = value.get<uint64_t>();
        if (v >= count) {
            fail(where, std::string(what) + " index " + std::to_string(v) + " is out of range (the mesh has " +
                            std::to_string(count) + " " + what + "s)");
        }
        return uint32_t(v);
    }

    std::optional<std::string> text(const json &object, const char *key, const Path &where) const {
        const json *value = member(object, key);
        if (value == nullptr || value->is_null()) {
            return std::nullopt;
        }
        if (!value->is_string()) {
            fail(where / key, "expected a text or null");
        }
        return value->get<std::string>();
    }

    void readLayers(const json &doc) {
        const json *layers = member(doc, "layers");
        if (layers == nullptr) {
            mesh_.layers.push_back(Layer{});
            return;
        }
        array(*layers, root / "layers");
        if (layers->empty()) {
            fail(root / "layers", "a mesh has at least one layer");
        }
        for (size_t i = 0; i < layers->size(); ++i) {
            const json &entry = (*layers)[i];
            Path where = root / "layers" / i;
            if (!entry.is_object()) {
                fail(where, "expected an object");
            }
            Layer layer;
            if (const json *number = member(entry, "number")) {
                if (!number->is_number_unsigned() || number->get<uint64_t>() > 0xFFFF) {
                    fail(where / "number", "expected a layer number from 0 to 65535");
                }
                layer.number = number->get<uint16_t>();
            }
            layer.name = text(entry, "name", where).value_or("");
            mesh_.layers.push_back(std::move(layer));
        }
    }

    void readPoints(const json &doc) {
        const json *points = member(doc, "points");
        if (points == nullptr) {
            return;
        }
        array(*points, root / "points");
        mesh_.points.reserve(points->size());
        for (size_t i = 0; i < points->size(); ++i) {
            const json &point = (*points)[i];
            Path where = root / "points" / i;
            if (!point.is_array() || point.size() != 3) {
                fail(where, "expected a point [x, y, z]");
            }
            std::array<float, 3> xyz{};
            for (size_t c = 0; c < 3; ++c) {
                if (!point[c].is_number()) {
                    fail(where / c, "expected a number");
                }
                xyz[c] = float(point[c].get<double>());
                if (!std::isfinite(xyz[c])) {
                    fail(where / c, "the coordinate is not a finite single-precision number");
                }
            }
            mesh_.points.push_back(xyz);
        }
        mesh_.pointLayers.assign(mesh_.points.size(), 0);
        if (const json *layers = member(doc, "point_layers")) {
            array(*layers, root / "point_layers");
            if (layers->size() != mesh_.points.size()) {
                fail(root / "point_layers", "holds " + std::to_string(layers->size()) + " layer indices for " +
                                          std::to_string(mesh_.points.size()) + " points");
            }
            for (size_t i = 0; i < layers->size(); ++i) {
                mesh_.pointLayers[i] = index((*layers)[i], root / "point_layers" / i, mesh_.layers.size(), "layer");
            }
        }
    }

    PolygonType type(const json &polygon, const Path &where, std::string &otherType) const {
        const json *value = member(polygon, "type");
        if (value == nullptr) {
            return PolygonType::Face;
        }
        if (!value->is_string()) {
            fail(where / "type", "expected a polygon type text");
        }
        const auto &code = value->get_ref<const std::string &>();
        if (code == "FACE") {
            return PolygonType::Face;
        }
        if (code == "PATCH" || code == "PTCH") {
            return PolygonType::Patch;
        }
        if (!detail::isOtherTypeCode(code)) {
            fail(where / "type", "the type '" + code +
                                        "' is neither FACE nor PATCH nor another four-character type code");
        }
        otherType = code;
        return PolygonType::Other;
    }

    void readPolygons(const json &doc) {
        const json *polygons = member(doc, "polygons");
        if (polygons == nullptr) {
            return;
        }
        array(*polygons, root / "polygons");
        mesh_.polygons.reserve(polygons->size());
        for (size_t i = 0; i < polygons->size(); ++i) {
            const json &entry = (*polygons)[i];
            Path where = root / "polygons" / i;
            if (!entry.is_object()) {
                fail(where, "expected a polygon object");
            }
            Polygon polygon;
            if (const json *layer = member(entry, "layer")) {
                polygon.layer = index(*layer, where / "layer", mesh_.layers.size(), "layer");
            }
            const json *vertices = member(entry, "vertices");
            if (vertices == nullptr) {
                fail(where, "the polygon has no \"vertices\"");
            }
            array(*vertices, where / "vertices");
            if (vertices->empty()) {
                fail(where / "vertices", "the polygon has no vertices");
            }
            polygon.vertices.reserve(vertices->size());
            for (size_t v = 0; v < vertices->size(); ++v) {
                Path vertexWhere = where / "vertices" / v;
                uint32_t point = index((*vertices)[v], vertexWhere, mesh_.points.size(), "point");
                if (mesh_.pointLayers[point] != polygon.layer) {
                    fail(vertexWhere, "point " + std::to_string(point) + " is in layer " +
                                          std::to_string(mesh_.pointLayers[point]) + " but the polygon is in layer " +
                                          std::to_string(polygon.layer));
                }
                polygon.vertices.push_back(point);
            }
            polygon.type = type(entry, where, polygon.otherType);
            polygon.surface = text(entry, "surface", where);
            polygon.part = text(entry, "part", where);
            polygon.color = text(entry, "color", where);
            mesh_.polygons.push_back(std::move(polygon));
        }
    }

    void readSelection(const json &doc) {
        const json *selection = member(doc, "selection");
        if (selection == nullptr || selection->is_null()) {
            return;
        }
        if (!selection->is_object()) {
            fail(root / "selection", "expected an object");
        }
        Selection &s = mesh_.selection;
        if (const json *points = member(*selection, "points")) {
            array(*points, root / "selection" / "points");
            for (size_t i = 0; i < points->size(); ++i) {
                s.points.push_back(index((*points)[i], root / "selection" / "points" / i, mesh_.points.size(), "point"));
            }
        }
        if (const json *polygons = member(*selection, "polygons")) {
            array(*polygons, root / "selection" / "polygons");
            for (size_t i = 0; i < polygons->size(); ++i) {
                s.polygons.push_back(
                    index((*polygons)[i], root / "selection" / "polygons" / i, mesh_.polygons.size(), "polygon"));
            }
        }
        if (const json *edges = member(*selection, "edges")) {
            readEdges(*edges);
        }
        sortUnique(s.points);
        sortUnique(s.polygons);
        sortUnique(s.edges);
    }

    void readEdges(const json &edges) {
        array(edges, root / "selection" / "edges");
        if (edges.empty()) {
            return;
        }
        detail::EdgeSet meshEdges(mesh_);
        for (size_t i = 0; i < edges.size(); ++i) {
            Path where = root / "selection" / "edges" / i;
            const json &edge = edges[i];
            if (!edge.is_array() || edge.size() != 2) {
                fail(where, "expected an edge [a, b] of two point indices");
            }
            uint32_t a = index(edge[0], where / size_t(0), mesh_.points.size(), "point");
            uint32_t b = index(edge[1], where / size_t(1), mesh_.points.size(), "point");
            if (!meshEdges.contains(a, b)) {
                fail(where, "points " + std::to_string(a) + " and " + std::to_string(b) +
                                " are not the two ends of an edge of any polygon");
            }
            mesh_.selection.edges.emplace_back(std::min(a, b), std::max(a, b));
        }
    }

    template <typename T>
    static void sortUnique(std::vector<T> &values) {
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
    }

    const std::string &text_;
    const std::string &name_;
    Mesh mesh_;
};

// The shortest decimal that reads back as the same float, as a JSON number.
double shortestDouble(float value) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    double result = 0;
    std::from_chars(buffer, end, result);
    return result;
}

ordered_json textOrNull(const std::optional<std::string> &text) {
    return text ? ordered_json(*text) : ordered_json(nullptr);
}

bool defaultLayers(const Mesh &mesh) {
    return mesh.layers.size() == 1 && mesh.layers[0].number == 0 && mesh.layers[0].name.empty();
}

std::string dumpChecked(const ordered_json &value, const std::string &what) {
    try {
        return value.dump();
    } catch (const ordered_json::type_error &) {
        throw Error(what + " holds a text that is not valid UTF-8, which JSON cannot hold");
    }
}

}  // namespace

Mesh readJson(const std::string &text, const std::string &name) {
    try {
        return JsonReader(text, name).read();
    } catch (const json::exception &e) {
        // Not expected: every value's type is checked before it is taken.
        throw Error(name + ": " + e.what());
    }
}

std::string writeJson(const Mesh &mesh) {
    if (std::string problem = detail::meshProblem(mesh); !problem.empty()) {
        throw Error(problem);
    }
    std::string out = "{\n";
    if (!defaultLayers(mesh)) {
        out += "  \"layers\": [\n";
        for (size_t i = 0; i < mesh.layers.size(); ++i) {
            ordered_json layer = {{"number", mesh.layers[i].number}, {"name", mesh.layers[i].name}};
            out += "    " + dumpChecked(layer, "layer " + std::to_string(i)) + (i + 1 < mesh.layers.size() ? ",\n" : "\n");
        }
        out += "  ],\n";
    }
    bool layeredPoints = std::any_of(mesh.pointLayers.begin(), mesh.pointLayers.end(), [](uint32_t l) { return l != 0; });
    if (layeredPoints) {
        out += "  \"point_layers\": " + ordered_json(mesh.pointLayers).dump() + ",\n";
    }
    out += "  \"points\": [";
    for (size_t i = 0; i < mesh.points.size(); ++i) {
        const auto &p = mesh.points[i];
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
            throw Error("point " + std::to_string(i) + " has a coordinate that is not a finite number");
        }
        ordered_json xyz = {shortestDouble(p[0]), shortestDouble(p[1]), shortestDouble(p[2])};
        out += (i == 0 ? "\n    " : ",\n    ") + xyz.dump();
    }
    out += mesh.points.empty() ? "],\n" : "\n  ],\n";
    out += "  \"polygons\": [";
    for (size_t i = 0; i < mesh.polygons.size(); ++i) {
        const Polygon &polygon = mesh.polygons[i];
        ordered_json entry;
        entry["vertices"] = polygon.vertices;
        entry["type"] = polygon.type == PolygonType::Face    ? std::string("FACE")
                        : polygon.type == PolygonType::Patch ? std::string("PATCH")
                                                             : polygon.otherType;
        entry["surface"] = textOrNull(polygon.surface);
        entry["part"] = textOrNull(polygon.part);
        entry["color"] = textOrNull(polygon.color);
        if (polygon.layer != 0) {
            entry["layer"] = polygon.layer;
        }
        out += (i == 0 ? "\n    " : ",\n    ") + dumpChecked(entry, "polygon " + std::to_string(i));
    }
    out += mesh.polygons.empty() ? "],\n" : "\n  ],\n";
    std::vector<std::array<uint32_t, 2>> edges;
    for (auto [a, b] : mesh.selection.edges) {
        edges.push_back({a, b});
    }
    ordered_json selection = {
        {"points", mesh.selection.points}, {"polygons", mesh.selection.polygons}, {"edges", edges}};
    out += "  \"selection\": " + selection.dump() + "\n}\n";
    return out;
}

}  // namespace meshio

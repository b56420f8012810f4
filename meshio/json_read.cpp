// Reader of the JSON mesh format (see README.md, "JSON mesh format"). The
// text is parsed by nlohmann-json as a stream of events that fill the mesh
// directly, with no document in between: a large mesh takes about its own
// size in memory. Members may come in any order, so what depends on other
// members (indices, layers, edges) is checked once the text is read.
#include <algorithm>
#include <array>
#include <cmath>

#include <nlohmann/json.hpp>

#include "meshio/mesh_check.h"
#include "meshio/meshio.h"

namespace meshio {
namespace {

using nlohmann::json;

// Line and column (both from 1) of a byte offset in text.
std::string lineAndColumn(const std::string &text, size_t offset) {
    offset = std::min(offset, text.size());
    size_t line = 1 + size_t(std::count(text.begin(), text.begin() + std::ptrdiff_t(offset), '\n'));
    size_t lineStart = offset == 0 ? std::string::npos : text.rfind('\n', offset - 1);
    size_t column = offset - (lineStart == std::string::npos ? 0 : lineStart + 1) + 1;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// nlohmann's message without its "[json.exception...] " and "parse error at
// line ..., column ...: " leads.
std::string parseProblem(const json::exception &e) {
    std::string what = e.what();
    if (what.rfind('[', 0) == 0 && what.find("] ") != std::string::npos) {
        what.erase(0, what.find("] ") + 2);
    }
    if (what.rfind("parse error", 0) == 0 && what.find(": ") != std::string::npos) {
        what.erase(0, what.find(": ") + 2);
    }
    return what;
}

// What a value in the text is: the mesh's members, and Skip for anything
// inside a member this reader does not know.
enum class Place : uint8_t {
    Top, Points, Point, PointLayers, Polygons, Polygon, Vertices, Layers, Layer,
    Selection, SelectedPoints, SelectedPolygons, SelectedEdges, SelectedEdge, Skip
};

// One open object or array: what it is, its name in a location ("points",
// or the index in its parent array), the member being read (objects), the
// number of elements so far (arrays) and the members already seen.
struct Frame {
    Place place;
    const char *key = nullptr;   // the member name this frame is, or nullptr
    size_t index = 0;            // its index in the parent array
    const char *member = nullptr;  // objects: the member whose value comes next
    size_t count = 0;            // arrays: elements so far
    uint32_t seen = 0;           // objects: bit per known member already read
};

struct KnownMember {
    Place parent;
    const char *name;
};

// Every member name the format gives, per object; the position in this list
// is the member's bit in Frame::seen.
constexpr KnownMember knownMembers[] = {
    {Place::Top, "points"},       {Place::Top, "polygons"},       {Place::Top, "selection"},
    {Place::Top, "layers"},       {Place::Top, "point_layers"},   {Place::Polygon, "vertices"},
    {Place::Polygon, "type"},     {Place::Polygon, "surface"},    {Place::Polygon, "part"},
    {Place::Polygon, "color"},    {Place::Polygon, "layer"},      {Place::Layer, "number"},
    {Place::Layer, "name"},       {Place::Selection, "points"},   {Place::Selection, "polygons"},
    {Place::Selection, "edges"},
};

bool is(const char *member, const char *name) { return member != nullptr && std::string_view(member) == name; }

uint32_t memberBit(Place parent, const char *name) {
    for (size_t i = 0; i < std::size(knownMembers); ++i) {
        if (knownMembers[i].parent == parent && is(knownMembers[i].name, name)) {
            return 1u << i;
        }
    }
    return 0;
}

class JsonReader : public nlohmann::json_sax<json> {
public:
    JsonReader(const std::string &text, const std::string &name) : text_(text), name_(name) {}

    Mesh read() {
        json::sax_parse(text_, this);
        if (!sawTop_) {
            failAt(0, "the text holds no JSON value");
        }
        finish();
        return std::move(mesh_);
    }

    // Events of nlohmann's parser.
    bool null() override { return scalar(Kind::Null); }
    bool boolean(bool) override { return scalar(Kind::Other); }
    bool number_integer(number_integer_t value) override {
        integer_ = value;
        return scalar(Kind::Negative);
    }
    bool number_unsigned(number_unsigned_t value) override {
        unsigned_ = value;
        return scalar(Kind::Unsigned);
    }
    bool number_float(number_float_t value, const string_t &) override {
        float_ = value;
        return scalar(Kind::Float);
    }
    bool string(string_t &value) override {
        string_ = &value;
        return scalar(Kind::String);
    }
    bool binary(binary_t &) override { return scalar(Kind::Other); }
    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool key(string_t &name) override {
        Frame &frame = stack_.back();
        frame.member = nullptr;
        if (frame.place == Place::Skip) {
            return true;
        }
        for (size_t i = 0; i < std::size(knownMembers); ++i) {
            if (knownMembers[i].parent == frame.place && name == knownMembers[i].name) {
                if (frame.seen & (1u << i)) {
                    fail("the member \"" + name + "\" appears twice");
                }
                frame.seen |= 1u << i;
                frame.member = knownMembers[i].name;
            }
        }
        return true;
    }
    bool end_object() override {
        Frame frame = stack_.back();
        if (frame.place == Place::Polygon && !(frame.seen & memberBit(Place::Polygon, "vertices"))) {
            fail("the polygon has no \"vertices\"");
        }
        stack_.pop_back();
        return true;
    }
    bool end_array() override {
        const Frame &frame = stack_.back();
        if (frame.place == Place::Point && frame.count != 3) {
            fail("expected a point [x, y, z]");
        }
        if (frame.place == Place::SelectedEdge && frame.count != 2) {
            fail("expected an edge [a, b] of two point indices");
        }
        if (frame.place == Place::Vertices && frame.count == 0) {
            fail("the polygon has no vertices");
        }
        if (frame.place == Place::Layers && frame.count == 0) {
            fail("a mesh has at least one layer");
        }
        stack_.pop_back();
        return true;
    }
    bool parse_error(std::size_t byte, const std::string &lastToken, const nlohmann::detail::exception &e) override {
        // byte counts the characters read, up to and past the offending token:
        // point at the token's start when it is found there.
        size_t at = byte == 0 ? 0 : byte - 1;
        if (!lastToken.empty() && lastToken.size() <= byte) {
            if (size_t start = text_.rfind(lastToken, at); start != std::string::npos && start + lastToken.size() >= at) {
                at = start;
            }
        }
        failAt(at, parseProblem(e));
    }

private:
    enum class Kind : uint8_t { Null, Unsigned, Negative, Float, String, Other };

    [[noreturn]] void failAt(size_t offset, const std::string &what) const {
        throw Error(name_ + ": " + lineAndColumn(text_, offset) + ": " + what);
    }

    // The location of the value being read, as a JSON pointer.
    std::string location(bool withMember) const {
        std::string text;
        for (size_t i = 1; i < stack_.size(); ++i) {
            text += '/';
            text += stack_[i].key != nullptr ? std::string(stack_[i].key) : std::to_string(stack_[i].index);
        }
        if (withMember && !stack_.empty()) {
            const Frame &frame = stack_.back();
            bool isObject = frame.place == Place::Top || frame.place == Place::Polygon ||
                            frame.place == Place::Layer || frame.place == Place::Selection;
            text += '/';
            text += isObject ? std::string(frame.member != nullptr ? frame.member : "?") : std::to_string(frame.count);
        }
        return text.empty() ? "/" : text;
    }

    // A problem with the value now read (an element or member of the
    // innermost frame).
    [[noreturn]] void failValue(const std::string &what) const {
        throw Error(name_ + ": at " + location(true) + ": " + what);
    }
    // A problem with the innermost frame itself.
    [[noreturn]] void fail(const std::string &what) const {
        throw Error(name_ + ": at " + location(false) + ": " + what);
    }
    [[noreturn]] static void failAtPath(const std::string &name, const std::string &path, const std::string &what) {
        throw Error(name + ": at " + path + ": " + what);
    }

    // Where an object or array that starts now belongs.
    Place placeOfChild(bool object) const {
        const Frame &parent = stack_.back();
        const char *m = parent.member;
        switch (parent.place) {
        case Place::Top:
            if (m == nullptr) return Place::Skip;
            if (is(m, "selection") && object) return Place::Selection;
            if (!is(m, "selection") && !object) {
                return is(m, "points") ? Place::Points : is(m, "polygons") ? Place::Polygons
                       : is(m, "layers") ? Place::Layers : Place::PointLayers;
            }
            failValue(is(m, "selection") ? "expected an object" : "expected an array");
        case Place::Points:
            if (!object) return Place::Point;
            failValue("expected a point [x, y, z]");
        case Place::Polygons:
            if (object) return Place::Polygon;
            failValue("expected a polygon object");
        case Place::Layers:
            if (object) return Place::Layer;
            failValue("expected an object");
        case Place::Polygon:
            if (m == nullptr) return Place::Skip;
            if (is(m, "vertices") && !object) return Place::Vertices;
            failValue(is(m, "vertices") ? "expected an array" : "expected a single value");
        case Place::Selection:
            if (m == nullptr) return Place::Skip;
            if (!object) {
                return is(m, "points") ? Place::SelectedPoints : is(m, "polygons") ? Place::SelectedPolygons
                                                                                   : Place::SelectedEdges;
            }
            failValue("expected an array");
        case Place::SelectedEdges:
            if (!object) return Place::SelectedEdge;
            failValue("expected an edge [a, b] of two point indices");
        case Place::Layer:
            if (m == nullptr) return Place::Skip;
            failValue("expected a single value");
        case Place::Skip: return Place::Skip;
        default: break;
        }
        failValue(std::string("expected ") + expectedScalar(parent.place));
    }

    static const char *expectedScalar(Place place) {
        switch (place) {
        case Place::Point: return "a number";
        case Place::Vertices:
        case Place::SelectedPoints: return "a point index (a whole number from 0)";
        case Place::SelectedPolygons: return "a polygon index (a whole number from 0)";
        case Place::SelectedEdge: return "a point index (a whole number from 0)";
        case Place::PointLayers: return "a layer index (a whole number from 0)";
        default: return "a value";
        }
    }

    bool open(bool object) {
        Frame frame{object ? Place::Top : Place::Skip};
        if (stack_.empty()) {
            if (!object) {
                failAt(0, "the top level is not a JSON object");
            }
            sawTop_ = true;
        } else {
            frame.place = placeOfChild(object);
            Frame &parent = stack_.back();
            frame.key = parent.member;
            frame.index = parent.count;
            countElement(parent);
            if (frame.place == Place::Polygon) {
                mesh_.polygons.emplace_back();
            } else if (frame.place == Place::PointLayers) {
                sawPointLayers_ = true;
            } else if (frame.place == Place::Point) {
                mesh_.points.push_back({});
            } else if (frame.place == Place::Layer) {
                mesh_.layers.emplace_back();
            } else if (frame.place == Place::SelectedEdge) {
                edges_.emplace_back();
            }
        }
        stack_.push_back(frame);
        return true;
    }

    static void countElement(Frame &frame) {
        bool isObject = frame.place == Place::Top || frame.place == Place::Polygon || frame.place == Place::Layer ||
                        frame.place == Place::Selection || (frame.place == Place::Skip && frame.member != nullptr);
        if (!isObject) {
            ++frame.count;
        }
    }

    // The value of a member or an element, not an object or array.
    bool scalar(Kind kind) {
        if (stack_.empty()) {
            failAt(0, "the top level is not a JSON object");
        }
        Frame &frame = stack_.back();
        switch (frame.place) {
        case Place::Skip: break;
        case Place::Top: topMember(frame, kind); break;
        case Place::Point: coordinate(frame, kind); break;
        case Place::Polygon: polygonMember(frame, kind); break;
        case Place::Layer: layerMember(frame, kind); break;
        case Place::Selection:
            if (frame.member != nullptr) {
                failValue("expected an array");
            }
            break;
        case Place::Vertices: mesh_.polygons.back().vertices.push_back(index(frame, kind)); break;
        case Place::PointLayers: pointLayers_.push_back(index(frame, kind)); break;
        case Place::SelectedPoints: mesh_.selection.points.push_back(index(frame, kind)); break;
        case Place::SelectedPolygons: mesh_.selection.polygons.push_back(index(frame, kind)); break;
        case Place::SelectedEdge: {
            uint32_t value = index(frame, kind);
            if (frame.count == 0) {
                edges_.back().first = value;
            } else if (frame.count == 1) {
                edges_.back().second = value;
            }
            break;
        }
        case Place::Points: failValue("expected a point [x, y, z]");
        case Place::Polygons: failValue("expected a polygon object");
        case Place::Layers: failValue("expected an object");
        case Place::SelectedEdges: failValue("expected an edge [a, b] of two point indices");
        }
        countElement(frame);
        return true;
    }

    void topMember(const Frame &frame, Kind kind) const {
        if (frame.member == nullptr || (is(frame.member, "selection") && kind == Kind::Null)) {
            return;
        }
        failValue(is(frame.member, "selection") ? "expected an object" : "expected an array");
    }

    void coordinate(const Frame &frame, Kind kind) {
        if (frame.count >= 3) {
            fail("expected a point [x, y, z]");
        }
        if (kind != Kind::Unsigned && kind != Kind::Negative && kind != Kind::Float) {
            failValue("expected a number");
        }
        double value = kind == Kind::Unsigned ? double(unsigned_) : kind == Kind::Negative ? double(integer_) : float_;
        float f = float(value);
        if (!std::isfinite(f)) {
            failValue("the coordinate is not a finite single-precision number");
        }
        mesh_.points.back()[frame.count] = f;
    }

    // A whole number from 0; whether it names something is checked once the
    // whole mesh is read, but no mesh has 2^32 of anything.
    uint32_t index(const Frame &frame, Kind kind) const {
        if (kind != Kind::Unsigned) {
            failValue(std::string("expected ") + expectedScalar(frame.place));
        }
        return bounded();
    }
    uint32_t bounded() const {
        if (unsigned_ >= UINT32_MAX) {
            failValue("index " + std::to_string(unsigned_) + " is out of range");
        }
        return uint32_t(unsigned_);
    }

    void polygonMember(const Frame &frame, Kind kind) {
        const char *m = frame.member;
        if (m == nullptr) {
            return;
        }
        Polygon &polygon = mesh_.polygons.back();
        if (is(m, "vertices")) {
            failValue("expected an array");
        } else if (is(m, "type")) {
            if (kind != Kind::String) {
                failValue("expected a polygon type text");
            }
            setType(polygon, *string_);
        } else if (is(m, "layer")) {
            if (kind != Kind::Unsigned) {
                failValue("expected a layer index (a whole number from 0)");
            }
            polygon.layer = bounded();
        } else {
            auto &field = is(m, "surface") ? polygon.surface : is(m, "part") ? polygon.part : polygon.color;
            if (kind == Kind::String) {
                field = std::move(*string_);
            } else if (kind != Kind::Null) {
                failValue("expected a text or null");
            }
        }
    }

    void setType(Polygon &polygon, const std::string &code) const {
        if (code == "FACE") {
            polygon.type = PolygonType::Face;
        } else if (code == "PATCH" || code == "PTCH") {
            polygon.type = PolygonType::Patch;
        } else if (detail::isOtherTypeCode(code)) {
            polygon.type = PolygonType::Other;
            polygon.otherType = code;
        } else {
            failValue("the type '" + code + "' is neither FACE nor PATCH nor another four-character type code");
        }
    }

    void layerMember(const Frame &frame, Kind kind) {
        Layer &layer = mesh_.layers.back();
        if (is(frame.member, "number")) {
            if (kind != Kind::Unsigned || unsigned_ > 0xFFFF) {
                failValue("expected a layer number from 0 to 65535");
            }
            layer.number = uint16_t(unsigned_);
        } else if (is(frame.member, "name")) {
            if (kind == Kind::String) {
                layer.name = std::move(*string_);
            } else if (kind != Kind::Null) {
                failValue("expected a text or null");
            }
        }
    }

    // The checks that need the whole mesh, each naming the value's place.
    void finish() {
        if (mesh_.layers.empty()) {
            mesh_.layers.push_back(Layer{});
        }
        checkPointLayers();
        checkPolygons();
        checkSelection();
    }

    std::string outOfRange(const char *what, uint64_t value, size_t count) const {
        return std::string(what) + " index " + std::to_string(value) + " is out of range (the mesh has " +
               std::to_string(count) + " " + what + "s)";
    }

    void checkPointLayers() {
        const size_t layers = mesh_.layers.size();
        if (!sawPointLayers_) {
            mesh_.pointLayers.assign(mesh_.points.size(), 0);
            return;
        }
        if (pointLayers_.size() != mesh_.points.size()) {
            failAtPath(name_, "/point_layers", "holds " + std::to_string(pointLayers_.size()) +
                                                   " layer indices for " + std::to_string(mesh_.points.size()) +
                                                   " points");
        }
        for (size_t i = 0; i < pointLayers_.size(); ++i) {
            if (pointLayers_[i] >= layers) {
                failAtPath(name_, "/point_layers/" + std::to_string(i), outOfRange("layer", pointLayers_[i], layers));
            }
        }
        mesh_.pointLayers = std::move(pointLayers_);
    }

    void checkPolygons() const {
        const size_t points = mesh_.points.size();
        for (size_t i = 0; i < mesh_.polygons.size(); ++i) {
            const Polygon &polygon = mesh_.polygons[i];
            std::string where = "/polygons/" + std::to_string(i);
            if (polygon.layer >= mesh_.layers.size()) {
                failAtPath(name_, where + "/layer", outOfRange("layer", polygon.layer, mesh_.layers.size()));
            }
            for (size_t v = 0; v < polygon.vertices.size(); ++v) {
                uint32_t point = polygon.vertices[v];
                if (point >= points) {
                    failAtPath(name_, where + "/vertices/" + std::to_string(v), outOfRange("point", point, points));
                }
                if (mesh_.pointLayers[point] != polygon.layer) {
                    failAtPath(name_, where + "/vertices/" + std::to_string(v),
                               "point " + std::to_string(point) + " is in layer " +
                                   std::to_string(mesh_.pointLayers[point]) + " but the polygon is in layer " +
                                   std::to_string(polygon.layer));
                }
            }
        }
    }

    template <typename T>
    static void sortUnique(std::vector<T> &values) {
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
    }

    void checkSelection() {
        Selection &s = mesh_.selection;
        for (size_t i = 0; i < s.points.size(); ++i) {
            if (s.points[i] >= mesh_.points.size()) {
                failAtPath(name_, "/selection/points/" + std::to_string(i),
                           outOfRange("point", s.points[i], mesh_.points.size()));
            }
        }
        for (size_t i = 0; i < s.polygons.size(); ++i) {
            if (s.polygons[i] >= mesh_.polygons.size()) {
                failAtPath(name_, "/selection/polygons/" + std::to_string(i),
                           outOfRange("polygon", s.polygons[i], mesh_.polygons.size()));
            }
        }
        if (!edges_.empty()) {
            detail::EdgeSet meshEdges(mesh_);
            for (size_t i = 0; i < edges_.size(); ++i) {
                auto [a, b] = edges_[i];
                std::string where = "/selection/edges/" + std::to_string(i);
                if (a >= mesh_.points.size() || b >= mesh_.points.size()) {
                    failAtPath(name_, where + (a >= mesh_.points.size() ? "/0" : "/1"),
                               outOfRange("point", std::max(a, b), mesh_.points.size()));
                }
                if (!meshEdges.contains(a, b)) {
                    failAtPath(name_, where, "points " + std::to_string(a) + " and " + std::to_string(b) +
                                                 " are not the two ends of an edge of any polygon");
                }
                s.edges.emplace_back(std::min(a, b), std::max(a, b));
            }
        }
        sortUnique(s.points);
        sortUnique(s.polygons);
        sortUnique(s.edges);
    }

    const std::string &text_;
    const std::string &name_;
    Mesh mesh_;
    std::vector<Frame> stack_;
    std::vector<uint32_t> pointLayers_;
    std::vector<std::pair<uint32_t, uint32_t>> edges_;
    bool sawTop_ = false;
    bool sawPointLayers_ = false;
    int64_t integer_ = 0;
    uint64_t unsigned_ = 0;
    double float_ = 0;
    std::string *string_ = nullptr;
};

}  // namespace

Mesh readJson(const std::string &text, const std::string &name) {
    try {
        return JsonReader(text, name).read();
    } catch (const json::exception &e) {
        // Not expected: the reader takes events only.
        throw Error(name + ": " + e.what());
    }
}

}  // namespace meshio

// Reader of the JSON mesh format (docs/mesh_files.md), in one
// pass over the text through the JSON lexer: the members the format gives
// fill the mesh's arrays as they are read, any other member is checked as
// JSON and passed over. Members may come in any order, so the rules of a
// valid mesh (indices, layers, edges) are checked once the text is read.
//
// Places in messages: line and column (bytes from 1) for text that is not
// JSON, else the JSON pointer of the value, as in "at /polygons/3/type".
#include <algorithm>
#include <array>

#include "meshio/build.h"
#include "meshio/input.h"
#include "meshio/json_lexer.h"
#include "meshio/mesh_check.h"
#include "meshio/meshio.h"
#include "meshio/text.h"

namespace meshio {
namespace {

using detail::Input;
using detail::JsonText;
using detail::JsonValue;
using detail::quoted;
using detail::StringUse;

// The members each object of the format may hold; the position in a list is
// the member's bit in the set of members seen.
constexpr std::string_view topMembers[] = {"points", "polygons", "selection", "layers", "point_layers"};
constexpr std::string_view polygonMembers[] = {"vertices", "type", "surface", "part", "color", "layer"};
constexpr std::string_view layerMembers[] = {"number", "name"};
constexpr std::string_view selectionMembers[] = {"points", "polygons", "edges"};

// The deepest place a value of the format is read at: /polygons/3/vertices/2.
constexpr size_t deepestPlace = 4;

class JsonReader {
public:
    explicit JsonReader(Input &in)
        : in_(in), limits_(in.limits()),
          lexer_(in, in.limits()[Limits::NameBytes],
                 [this](detail::NameFault fault) {
                     if (fault == detail::NameFault::HoldsNul)
                         fail("the name holds U+0000, which would end it in the host");
                     failLimit(Limits::NameBytes, detail::pastLimit(limits_, Limits::NameBytes));
                 }),
          names_(mesh_, in.limits(), [this](Limits::Kind kind, const std::string &what) { failLimit(kind, what); })
    {
    }

    Mesh read()
    {
        lexer_.start();
        const int c = lexer_.peek();
        if (c < 0) lexer_.failSyntax("the text holds no JSON value");
        if (c != '{') lexer_.failSyntax("the top level is not a JSON object");
        readTop();
        if (lexer_.peek() >= 0) lexer_.failSyntax("text follows the top-level object");
        finish();
        in_.finish();
        return std::move(mesh_);
    }

private:
    // ---- places and failures

    struct Step {
        std::string_view member;  // empty for an element of an array
        uint64_t index;
    };

    // The step into a member or element for as long as it is read.
    class Into {
    public:
        Into(JsonReader &reader, std::string_view member, uint64_t index = 0) : reader_(reader)
        {
            reader_.path_[reader_.depth_++] = {member, index};
        }
        ~Into() { --reader_.depth_; }
        Into(const Into &) = delete;
        Into &operator=(const Into &) = delete;

    private:
        JsonReader &reader_;
    };

    // The current place, less its last steps when drop says so.
    std::string location(size_t drop = 0) const
    {
        std::string text;
        for (size_t i = 0; i + drop < depth_; ++i) {
            const Step &step = path_[i];
            text += '/';
            text += !step.member.empty() ? std::string(step.member) : std::to_string(step.index);
        }
        return text.empty() ? "/" : text;
    }

    // A problem with the value at the current place.
    [[noreturn]] void fail(const std::string &what) const { failAt(location(), what); }
    // A problem with the array or object the current value is in.
    [[noreturn]] void failAbove(const std::string &what) const { failAt(location(1), what); }
    [[noreturn]] void failAt(const std::string &where, const std::string &what) const
    {
        throw Error(in_.name() + ": at " + where + ": " + what);
    }
    [[noreturn]] void failLimit(Limits::Kind kind, const std::string &what) const
    {
        throw LimitError(in_.name() + ": at " + location() + ": " + what, kind);
    }
    void countWithin(Limits::Kind kind, size_t count) const
    {
        if (count >= limits_[kind]) failLimit(kind, detail::pastLimit(limits_, kind));
    }

    // ---- the format's objects and arrays

    // The members of the object ahead: each one known lists (the format's
    // members of the object) goes to read(its index in known) with its value
    // ahead, each other is checked and passed over.
    // Returns how many members there were of other names.
    template <size_t N, typename Read>
    uint64_t object(const std::string_view (&known)[N], Read read)
    {
        uint32_t seen = 0;
        uint64_t others = 0;
        auto pick = [&](JsonText name) {
            int index = -1;
            for (size_t i = 0; name.whole && i < N && index < 0; ++i)
                if (name.text == known[i]) index = static_cast<int>(i);
            others += index < 0;
            if (index < 0) return index;
            if (seen & (1u << index)) fail("the member \"" + std::string(known[index]) + "\" appears twice");
            seen |= 1u << index;
            return index;
        };
        lexer_.object(pick, [&](int index) {
            Into into(*this, known[index]);
            read(index);
        });
        return others;
    }

    // The elements of the array ahead, each handed to element(index).
    template <typename Element>
    void array(Element element)
    {
        lexer_.array([&](uint64_t index) {
            Into into(*this, {}, index);
            element(index);
        });
    }

    void expect(JsonValue wanted, const char *what)
    {
        if (lexer_.valueAhead() != wanted) fail(std::string("expected ") + what);
    }

    // ---- the format's values

    // A whole number from 0 below 2^32 - 1 (no mesh has that many of
    // anything); what names says it indexes.
    uint32_t index(const char *what)
    {
        if (lexer_.valueAhead() != JsonValue::Number)
            fail(std::string("expected ") + what + " (a whole number from 0)");
        const detail::JsonNumber number = lexer_.number();
        std::optional<uint64_t> value;
        if (number.form == detail::JsonNumber::Whole) value = number.digits;
        if (!value && number.text.find_first_not_of("0123456789") == std::string_view::npos)
            value = UINT64_MAX;  // more digits than 64 bits hold
        if (!value) fail(std::string("expected ") + what + " (a whole number from 0), not " + quoted(number.text));
        if (*value >= UINT32_MAX) fail("index " + quoted(number.text) + " is out of range");
        return static_cast<uint32_t>(*value);
    }

    float coordinate()
    {
        if (lexer_.valueAhead() != JsonValue::Number) fail("expected a number");
        const detail::JsonNumber number = lexer_.number();
        if (number.form != detail::JsonNumber::Other) {
            if (std::optional<float> value = detail::exactDecimal(number.digits, number.scale))
                return number.negative ? -*value : *value;
        }
        const std::optional<float> value = detail::toFloat(number.text);
        if (!value) fail(quoted(number.text) + " is too large for a single-precision coordinate");
        return *value;
    }

    // A text or null (nullopt); the text is valid until the next read.
    std::optional<std::string_view> textOrNull()
    {
        const JsonValue value = lexer_.valueAhead();
        if (value == JsonValue::Literal && lexer_.literal()) return std::nullopt;
        if (value != JsonValue::String) fail("expected a text or null");
        return lexer_.string(StringUse::Name).text;
    }

    // A tag of the mesh from its text, the last one of each kind kept at
    // hand: neighbouring polygons mostly share their tags.
    NameId tagOrNull(size_t kind)
    {
        const std::optional<std::string_view> text = textOrNull();
        if (!text) return noName;
        Recent &recent = recent_[kind];
        if (recent.id == noName || recent.text != *text) {
            recent.id = names_(*text);
            recent.text = *text;
        }
        return recent.id;
    }

    // An object of other members alone (another program's settings, say)
    // holds no mesh: refused rather than read as an empty one. The empty
    // object is an empty mesh.
    void readTop()
    {
        bool meshMember = false;
        uint64_t others = object(topMembers, [&](int member) {
            meshMember = true;
            switch (member) {
            case 0: readPoints(); break;
            case 1: readPolygons(); break;
            case 2: readSelection(); break;
            case 3: readLayers(); break;
            case 4:
                sawPointLayers_ = true;
                readIndices(pointLayers_, "a layer index", Limits::Points);
                break;
            }
        });
        if (others > 0 && !meshMember)
            fail("the object holds none of the members of a mesh (points, polygons, selection, layers, "
                 "point_layers): not a mesh file");
    }

    void readPoints()
    {
        expect(JsonValue::Array, "an array");
        array([this](uint64_t) {
            expect(JsonValue::Array, "a point [x, y, z]");
            countWithin(Limits::Points, mesh_.points.size());
            std::array<float, 3> xyz{};
            size_t count = 0;
            array([&](uint64_t) {
                if (count == 3) failAbove("expected a point [x, y, z]");
                xyz[count++] = coordinate();
            });
            if (count != 3) fail("expected a point [x, y, z]");
            mesh_.points.push_back(xyz);
        });
    }

    void readPolygons()
    {
        expect(JsonValue::Array, "an array");
        const uint64_t start = in_.offset();
        array([&](uint64_t index) {
            expect(JsonValue::Object, "a polygon object");
            countWithin(Limits::Polygons, mesh_.polygons.size());
            if (index == detail::sampledElements) reserveRest(start);
            readPolygon();
        });
    }

    // Room for the polygons and vertices the rest of a file of known size
    // holds at the rate of those read since start.
    void reserveRest(uint64_t start)
    {
        const std::optional<uint64_t> size = in_.size();
        if (!size) return;
        const uint64_t read = mesh_.polygons.size(), now = in_.offset();
        const uint64_t more =
            detail::expectedMore(read, now - start, *size - now, limits_[Limits::Polygons] - mesh_.polygons.size());
        const uint64_t vertices = more * mesh_.vertices.size() / read;
        detail::reserveMore(mesh_.polygons, more);
        detail::reserveMore(mesh_.vertices, std::min(vertices, limits_[Limits::Vertices] - mesh_.vertices.size()));
    }

    void readPolygon()
    {
        Polygon polygon;
        polygon.firstVertex = static_cast<uint32_t>(mesh_.vertices.size());
        bool hasVertices = false;
        object(polygonMembers, [&](int member) {
            switch (member) {
            case 0:
                hasVertices = true;
                readVertices(polygon);
                break;
            case 1: polygon.type = readType(); break;
            case 2: polygon.surface = tagOrNull(0); break;
            case 3: polygon.part = tagOrNull(1); break;
            case 4: polygon.color = tagOrNull(2); break;
            case 5: polygon.layer = index("a layer index"); break;
            }
        });
        if (!hasVertices) fail("the polygon has no \"vertices\"");
        mesh_.polygons.push_back(polygon);
    }

    void readVertices(Polygon &polygon)
    {
        expect(JsonValue::Array, "an array");
        array([&](uint64_t) {
            countWithin(Limits::Vertices, mesh_.vertices.size());
            mesh_.vertices.push_back(index("a point index"));
        });
        polygon.vertexCount = static_cast<uint32_t>(mesh_.vertices.size() - polygon.firstVertex);
        if (polygon.vertexCount == 0) fail("the polygon has no vertices");
    }

    uint32_t readType()
    {
        expect(JsonValue::String, "a polygon type text");
        const JsonText type = lexer_.string(StringUse::Short);
        if (type.text == "FACE") return faceType;
        if (type.text == "PATCH" || type.text == "PTCH") return patchType;
        if (type.whole && type.text.size() == 4) {
            uint32_t code = 0;
            for (char c : type.text) code = (code << 8) | static_cast<uint8_t>(c);
            if (detail::isOtherTypeCode(code)) return code;
        }
        fail("the type " + quoted(type.text) + (type.whole ? "" : "...") +
             " is neither FACE nor PATCH nor another four-character type code");
    }

    void readLayers()
    {
        expect(JsonValue::Array, "an array");
        array([this](uint64_t) {
            expect(JsonValue::Object, "an object");
            countWithin(Limits::Layers, mesh_.layers.size());
            Layer &layer = mesh_.layers.emplace_back();
            object(layerMembers, [&](int member) {
                if (member == 0)
                    layer.number = layerNumber();
                else if (std::optional<std::string_view> name = textOrNull())
                    layer.name = *name;
            });
        });
        if (mesh_.layers.empty()) fail("a mesh has at least one layer");
    }

    uint16_t layerNumber()
    {
        if (lexer_.valueAhead() != JsonValue::Number) fail("expected a layer number from 0 to 65535");
        const detail::JsonNumber number = lexer_.number();
        if (number.form != detail::JsonNumber::Whole || number.digits > 0xFFFF)
            fail("expected a layer number from 0 to 65535, not " + quoted(number.text));
        return static_cast<uint16_t>(number.digits);
    }

    void readSelection()
    {
        const JsonValue value = lexer_.valueAhead();
        if (value == JsonValue::Literal && lexer_.literal()) return;
        if (value != JsonValue::Object) fail("expected an object");
        Selection &s = mesh_.selection;
        object(selectionMembers, [&](int member) {
            switch (member) {
            case 0: readIndices(s.points, "a point index", Limits::Points); break;
            case 1: readIndices(s.polygons, "a polygon index", Limits::Polygons); break;
            case 2: readEdges(); break;
            }
        });
    }

    void readIndices(std::vector<uint32_t> &out, const char *what, Limits::Kind bound)
    {
        expect(JsonValue::Array, "an array");
        array([&](uint64_t) {
            countWithin(bound, out.size());
            out.push_back(index(what));
        });
    }

    void readEdges()
    {
        expect(JsonValue::Array, "an array");
        array([this](uint64_t) {
            expect(JsonValue::Array, "an edge [a, b] of two point indices");
            countWithin(Limits::Vertices, edges_.size());
            uint32_t ends[2] = {0, 0};
            size_t count = 0;
            array([&](uint64_t) {
                if (count == 2) failAbove("expected an edge [a, b] of two point indices");
                ends[count++] = index("a point index");
            });
            if (count != 2) fail("expected an edge [a, b] of two point indices");
            edges_.emplace_back(ends[0], ends[1]);
        });
    }

    // ---- the rules of a valid mesh, each fault named by its value's place

    void finish()
    {
        if (mesh_.layers.empty()) mesh_.layers.push_back(Layer{});
        takePointLayers();
        Selection &s = mesh_.selection;
        if (std::optional<base::MeshFault> fault = detail::firstMeshFault(mesh_, {s.points, s.polygons, edges_}))
            failAt(pointerOf(*fault), base::describe(*fault));
        for (auto [a, b] : edges_) s.edges.emplace_back(std::min(a, b), std::max(a, b));
        sortUnique(s.points);
        sortUnique(s.polygons);
        sortUnique(s.edges);
    }

    void takePointLayers()
    {
        if (!sawPointLayers_) {
            mesh_.pointLayers.assign(mesh_.points.size(), 0);
            return;
        }
        if (pointLayers_.size() != mesh_.points.size())
            failAt("/point_layers", "holds " + std::to_string(pointLayers_.size()) + " layer indices for " +
                                        std::to_string(mesh_.points.size()) + " points");
        mesh_.pointLayers = std::move(pointLayers_);
    }

    // The JSON pointer of the value that breaks a rule of a valid mesh.
    static std::string pointerOf(const base::MeshFault &fault)
    {
        const std::string element = std::to_string(fault.element);
        const std::string polygon = "/polygons/" + element;
        switch (fault.rule) {
        case base::MeshRule::PointLayer: return "/point_layers/" + element;
        case base::MeshRule::PolygonLayer: return polygon + "/layer";
        case base::MeshRule::VertexPoint:
        case base::MeshRule::VertexLayer: return polygon + "/vertices/" + std::to_string(fault.part);
        case base::MeshRule::Tag: return polygon;
        case base::MeshRule::SelectedPoint: return "/selection/points/" + element;
        case base::MeshRule::SelectedPolygon: return "/selection/polygons/" + element;
        case base::MeshRule::SelectedEdgeEnd: return "/selection/edges/" + element + "/" + std::to_string(fault.part);
        case base::MeshRule::SelectedEdge: break;
        }
        return "/selection/edges/" + element;
    }

    template <typename T>
    static void sortUnique(std::vector<T> &values)
    {
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
    }

    Input &in_;
    const Limits &limits_;
    detail::JsonLexer lexer_;
    Mesh mesh_;
    detail::NameIndex names_;
    std::array<Step, deepestPlace> path_{};
    size_t depth_ = 0;
    struct Recent {
        NameId id = noName;
        std::string text;
    };
    Recent recent_[3];  // the last surface, part and colour
    std::vector<uint32_t> pointLayers_;
    std::vector<std::pair<uint32_t, uint32_t>> edges_;
    bool sawPointLayers_ = false;
};

}  // namespace

namespace detail {

Mesh readJson(Input &in) { return JsonReader(in).read(); }

}  // namespace detail

Mesh readJson(std::string_view text, const std::string &name, const ReadOptions &options)
{
    detail::Input in(text, name, options);
    return detail::readJson(in);
}

}  // namespace meshio

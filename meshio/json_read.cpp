// Reader of the JSON mesh format (see README.md, "JSON mesh format"), in one
// pass over the text: the members the format gives fill the mesh's arrays
// as they are parsed, any other member is checked as JSON and passed over.
// Members may come in any order, so what depends on other members (indices,
// layers, edges) is checked once the text is read.
//
// Places in messages: line and column (bytes from 1) for text that is not
// JSON, else the JSON pointer of the value, as in "at /polygons/3/type".
#include <algorithm>
#include <cstring>

#include "meshio/build.h"
#include "meshio/input.h"
#include "meshio/mesh_check.h"
#include "meshio/meshio.h"
#include "meshio/text.h"

namespace meshio {
namespace {

using detail::Input;
using detail::quoted;

// A number longer than this is refused rather than kept.
constexpr size_t longestNumber = 1024;
// Of a member name or a type text, this much is kept: enough to tell every
// known one and to show the start of any other.
constexpr size_t keptText = 256;

bool isNumberByte(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// The members each object of the format may hold; the position in a list is
// the member's bit in the set of members seen.
constexpr std::string_view topMembers[] = {"points", "polygons", "selection", "layers", "point_layers"};
constexpr std::string_view polygonMembers[] = {"vertices", "type", "surface", "part", "color", "layer"};
constexpr std::string_view layerMembers[] = {"number", "name"};
constexpr std::string_view selectionMembers[] = {"points", "polygons", "edges"};

enum class Value : uint8_t { Object, Array, String, Number, Literal, None };

// What a string is read for: checked only, a member name or a type (the
// first keptText bytes kept), a name (kept whole, U+0000 refused).
enum class StringUse : uint8_t { Skip, Short, Name };

class JsonReader {
public:
    explicit JsonReader(Input &in)
        : in_(in), limits_(in.limits()),
          names_(mesh_, in.limits(), [this](Limits::Kind kind, const std::string &what) { failLimit(kind, what); })
    {
    }

    Mesh read()
    {
        if (in_.skipByteOrderMark()) lineStart_ = Input::byteOrderMark.size();
        int c = peek();
        if (c < 0) {
            failSyntax("the text holds no JSON value");
        }
        if (c != '{') {
            failSyntax("the top level is not a JSON object");
        }
        readTop();
        if (peek() >= 0) {
            failSyntax("text follows the top-level object");
        }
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
            reader_.path_.push_back({member, index});
        }
        ~Into() { reader_.path_.pop_back(); }
        Into(const Into &) = delete;
        Into &operator=(const Into &) = delete;

    private:
        JsonReader &reader_;
    };

    // The current place, less its last steps when drop says so.
    std::string location(size_t drop = 0) const
    {
        std::string text;
        for (size_t i = 0; i + drop < path_.size(); ++i) {
            const Step &step = path_[i];
            text += '/';
            text += !step.member.empty() ? std::string(step.member) : std::to_string(step.index);
        }
        return text.empty() ? "/" : text;
    }

    std::string lineAndColumn() const
    {
        return "line " + std::to_string(line_) + ", column " + std::to_string(in_.offset() - lineStart_ + 1);
    }

    [[noreturn]] void failSyntax(const std::string &what) const
    {
        throw Error(in_.name() + ": " + lineAndColumn() + ": " + what);
    }
    // What the next byte is, for a message about it.
    std::string found()
    {
        int c = peekHere();
        if (c < 0) {
            return "the end of the text";
        }
        return quoted(std::string_view(in_.p, 1));
    }
    [[noreturn]] void failExpected(const std::string &what) { failSyntax("expected " + what + ", found " + found()); }
    // A problem with the value at the current place.
    [[noreturn]] void fail(const std::string &what) const
    {
        throw Error(in_.name() + ": at " + location() + ": " + what);
    }
    // A problem with the array or object the current value is in.
    [[noreturn]] void failAbove(const std::string &what) const
    {
        throw Error(in_.name() + ": at " + location(1) + ": " + what);
    }
    [[noreturn]] static void failAt(const std::string &name, const std::string &where, const std::string &what)
    {
        throw Error(name + ": at " + where + ": " + what);
    }
    [[noreturn]] void failLimit(Limits::Kind kind, const std::string &what) const
    {
        throw LimitError(in_.name() + ": at " + location() + ": " + what, kind);
    }
    void countWithin(Limits::Kind kind, size_t count) const
    {
        if (count >= limits_[kind]) {
            failLimit(kind, detail::pastLimit(limits_, kind));
        }
    }

    // ---- bytes and blanks

    // The byte at hand, or -1 at the end of the text.
    int peekHere()
    {
        if (in_.p == in_.end && !in_.more()) {
            return -1;
        }
        return static_cast<unsigned char>(*in_.p);
    }

    // Past the blanks, counting lines (LF, CR LF and CR each end one): the
    // next byte, or -1 at the end of the text.
    int peek()
    {
        while (true) {
            while (in_.p < in_.end) {
                char c = *in_.p;
                if (c == ' ' || c == '\t') {
                    ++in_.p;
                } else if (c == '\n' || c == '\r') {
                    ++in_.p;
                    if (c == '\r' && in_.have(1) && *in_.p == '\n') {
                        ++in_.p;
                    }
                    ++line_;
                    lineStart_ = in_.offset();
                } else {
                    return static_cast<unsigned char>(c);
                }
            }
            if (!in_.more()) {
                return -1;
            }
        }
    }

    Value valueAhead()
    {
        switch (peek()) {
        case '{': return Value::Object;
        case '[': return Value::Array;
        case '"': return Value::String;
        case 't':
        case 'f':
        case 'n': literalLength(); return Value::Literal;
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9': return Value::Number;
        default: return Value::None;
        }
    }

    // ---- JSON's pieces

    // Members of an object: each one known lists (the format's members of
    // the object) goes to member(its index in known) with its value ahead,
    // each other is checked and passed over.
    template <size_t N, typename Member>
    void object(const std::string_view (&known)[N], Member member)
    {
        ++in_.p;  // '{'
        uint32_t seen = 0;
        if (peek() == '}') {
            ++in_.p;
            return;
        }
        while (true) {
            if (peek() != '"') {
                failExpected("a member name in double quotes");
            }
            bool whole = string(StringUse::Short);
            int index = -1;
            for (size_t i = 0; whole && i < N && index < 0; ++i) {
                if (std::string_view(short_) == known[i]) {
                    index = int(i);
                }
            }
            if (index >= 0 && (seen & (1u << index))) {
                fail("the member \"" + std::string(known[index]) + "\" appears twice");
            }
            if (index >= 0) {
                seen |= 1u << index;
            }
            if (peek() != ':') {
                failExpected("':' after the member name");
            }
            ++in_.p;
            if (valueAhead() == Value::None) {
                failExpected("a value");
            }
            if (index >= 0) {
                Into into(*this, known[index]);
                member(index);
            } else {
                skipValue();
            }
            int c = peek();
            if (c != ',' && c != '}') {
                failExpected("',' or '}' after a member");
            }
            ++in_.p;
            if (c == '}') {
                return;
            }
        }
    }

    // Elements of an array, each handed to element(index) with the value
    // ahead.
    template <typename Element>
    void array(Element element)
    {
        ++in_.p;  // '['
        if (peek() == ']') {
            ++in_.p;
            return;
        }
        for (uint64_t index = 0;; ++index) {
            if (valueAhead() == Value::None) {
                failExpected("a value");
            }
            {
                Into into(*this, {}, index);
                element(index);
            }
            int c = peek();
            if (c != ',' && c != ']') {
                failExpected("',' or ']' after an element");
            }
            ++in_.p;
            if (c == ']') {
                return;
            }
        }
    }

    // Any value, checked as JSON and passed over. Nesting is followed with
    // a stack of its own, so that no depth of it runs out of stack.
    void skipValue()
    {
        std::vector<bool> &open = open_;  // true for an object
        open.clear();
        while (true) {
            Value value = valueAhead();
            if (value == Value::Object || value == Value::Array) {
                ++in_.p;
                open.push_back(value == Value::Object);
                int c = peek();
                if (c == (value == Value::Object ? '}' : ']')) {
                    ++in_.p;
                    open.pop_back();
                } else if (value == Value::Object) {
                    skipMemberName();
                    continue;
                } else {
                    continue;
                }
            } else if (value == Value::String) {
                string(StringUse::Skip);
            } else if (value == Value::Number) {
                number();
            } else if (value == Value::Literal) {
                literal();
            } else {
                failExpected("a value");
            }
            // After a value: the next one of its container, or the end of
            // one or more of them.
            while (true) {
                if (open.empty()) {
                    return;
                }
                int c = peek();
                char close = open.back() ? '}' : ']';
                if (c != ',' && c != close) {
                    failExpected(open.back() ? "',' or '}' after a member" : "',' or ']' after an element");
                }
                ++in_.p;
                if (c == ',') {
                    if (open.back()) {
                        skipMemberName();
                    }
                    break;
                }
                open.pop_back();
            }
        }
    }

    void skipMemberName()
    {
        if (peek() != '"') {
            failExpected("a member name in double quotes");
        }
        string(StringUse::Skip);
        if (peek() != ':') {
            failExpected("':' after the member name");
        }
        ++in_.p;
    }

    // The length of the true, false or null at hand; a syntax error when it
    // is none of them.
    size_t literalLength()
    {
        for (std::string_view word : {"true", "false", "null"}) {
            if (*in_.p == word[0]) {
                if (!in_.have(word.size()) || std::string_view(in_.p, word.size()) != word) {
                    failSyntax("not a JSON value (true, false or null?)");
                }
                return word.size();
            }
        }
        failExpected("a value");
    }

    // true, false or null, passed over; true when it is null.
    bool literal()
    {
        bool null = *in_.p == 'n';
        in_.p += literalLength();
        return null;
    }

    // A number as it stands in the text, checked against JSON's grammar;
    // it stays at hand until the next value is read.
    std::string_view number()
    {
        size_t length = 0;
        while (true) {
            const char *at = in_.p + length;
            while (at < in_.end && isNumberByte(*at)) {
                ++at;
            }
            length = size_t(at - in_.p);
            if (at < in_.end || length > longestNumber || !in_.more()) {
                break;
            }
        }
        std::string_view text(in_.p, length);
        if (length > longestNumber) {
            failSyntax("a number of more than " + std::to_string(longestNumber) + " characters");
        }
        if (!detail::isJsonNumber(text)) {
            failSyntax(quoted(text) + " is not a JSON number");
        }
        in_.p += length;
        return text;
    }

    // Four hex digits of a \u escape.
    uint32_t hex4()
    {
        if (!in_.have(4)) {
            failSyntax("a \\u escape runs past the end of the text");
        }
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            char c = *in_.p;
            uint32_t digit = c >= '0' && c <= '9'   ? uint32_t(c - '0')
                             : c >= 'a' && c <= 'f' ? uint32_t(c - 'a' + 10)
                             : c >= 'A' && c <= 'F' ? uint32_t(c - 'A' + 10)
                                                    : 16;
            if (digit == 16) {
                failSyntax("a \\u escape needs four hex digits");
            }
            value = value * 16 + digit;
            ++in_.p;
        }
        return value;
    }

    // The code point of an escape after its backslash.
    uint32_t escape()
    {
        if (!in_.have(1)) {
            failSyntax("the text ends inside a string");
        }
        char c = *in_.p++;
        switch (c) {
        case '"': return '"';
        case '\\': return '\\';
        case '/': return '/';
        case 'b': return '\b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        case 'u': break;
        default: in_.p -= 2; failSyntax("the escape " + quoted(std::string("\\") + c) + " is not one of JSON's");
        }
        uint32_t unit = hex4();
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            failSyntax("a \\u escape of a low surrogate with no high one before it");
        }
        if (unit < 0xD800 || unit > 0xDBFF) {
            return unit;
        }
        if (!in_.have(2) || in_.p[0] != '\\' || in_.p[1] != 'u') {
            failSyntax("a \\u escape of a high surrogate with no low one after it");
        }
        in_.p += 2;
        uint32_t low = hex4();
        if (low < 0xDC00 || low > 0xDFFF) {
            failSyntax("a \\u escape of a high surrogate with no low one after it");
        }
        return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }

    static void appendUtf8(std::string &out, uint32_t code)
    {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    // A string, its escapes and UTF-8 checked; its text goes to short_
    // (the first keptText bytes) or name_ (whole) as use says. For Short,
    // true when the text was kept whole.
    bool string(StringUse use)
    {
        std::string &out = use == StringUse::Name ? name_ : short_;
        out.clear();
        bool whole = true;
        ++in_.p;  // '"'
        while (true) {
            const char *run = in_.p;
            while (in_.p < in_.end && uint8_t(*in_.p) >= 0x20 && uint8_t(*in_.p) < 0x80 && *in_.p != '"' &&
                   *in_.p != '\\') {
                ++in_.p;
            }
            keep(out, use, whole, std::string_view(run, size_t(in_.p - run)));
            if (in_.p == in_.end) {
                if (!in_.more()) {
                    failSyntax("the text ends inside a string");
                }
                continue;
            }
            char c = *in_.p;
            if (c == '"') {
                ++in_.p;
                return whole;
            }
            if (c == '\\') {
                ++in_.p;
                uint32_t code = escape();
                if (code == 0 && use == StringUse::Name) {
                    fail("the name holds U+0000, which would end it in the host");
                }
                std::string bytes;
                appendUtf8(bytes, code);
                keep(out, use, whole, bytes);
            } else if (uint8_t(c) < 0x20) {
                failSyntax("a control character (" + quoted(std::string_view(&c, 1)) +
                           ") inside a string; JSON writes it as an escape");
            } else {
                in_.have(4);
                size_t length = detail::utf8Length(std::string_view(in_.p, size_t(in_.end - in_.p)), 0);
                if (length == 0) {
                    failSyntax("the string is not valid UTF-8 (byte " + quoted(std::string_view(in_.p, 1)) + ")");
                }
                keep(out, use, whole, std::string_view(in_.p, length));
                in_.p += length;
            }
            if (use == StringUse::Name && out.size() > limits_[Limits::NameBytes]) {
                failLimit(Limits::NameBytes, detail::pastLimit(limits_, Limits::NameBytes));
            }
        }
    }

    static void keep(std::string &out, StringUse use, bool &whole, std::string_view bytes)
    {
        if (use == StringUse::Name) {
            out.append(bytes);
        } else if (use == StringUse::Short) {
            size_t room = keptText - std::min(keptText, out.size());
            whole = whole && bytes.size() <= room;
            out.append(bytes.substr(0, room));
        }
    }

    // ---- the format's values

    // A whole number from 0 below 2^32 - 1 (no mesh has that many of
    // anything); what names says it indexes.
    uint32_t index(const char *what)
    {
        if (valueAhead() != Value::Number) {
            fail(std::string("expected ") + what + " (a whole number from 0)");
        }
        std::string_view text = number();
        std::optional<uint64_t> value = detail::toWhole(text);
        if (!value && text.find_first_not_of("0123456789") == std::string_view::npos) {
            value = UINT64_MAX;  // more digits than 64 bits hold
        }
        if (!value) {
            fail(std::string("expected ") + what + " (a whole number from 0), not " + quoted(text));
        }
        if (*value >= UINT32_MAX) {
            fail("index " + quoted(text) + " is out of range");
        }
        return uint32_t(*value);
    }

    float coordinate()
    {
        if (valueAhead() != Value::Number) {
            fail("expected a number");
        }
        std::string_view text = number();
        std::optional<float> value = detail::toFloat(text);
        if (!value) {
            fail(quoted(text) + " is too large for a single-precision coordinate");
        }
        return *value;
    }

    // A name of the mesh from its text, the last one of each kind of tag
    // kept at hand: neighbouring polygons mostly share their tags.
    NameId nameOf(size_t kind)
    {
        Recent &recent = recent_[kind];
        if (recent.id == noName || recent.text != name_) {
            recent.id = names_(name_);
            recent.text = name_;
        }
        return recent.id;
    }

    // A text, then in name_, or null (false).
    bool textOrNull()
    {
        Value value = valueAhead();
        if (value == Value::Literal && literal()) {
            return false;
        }
        if (value != Value::String) {
            fail("expected a text or null");
        }
        string(StringUse::Name);
        return true;
    }

    NameId nameOrNull(size_t kind) { return textOrNull() ? nameOf(kind) : noName; }

    void expect(Value wanted, const char *what)
    {
        if (valueAhead() != wanted) {
            fail(std::string("expected ") + what);
        }
    }

    void readTop()
    {
        object(topMembers, [this](int member) {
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
    }

    void readPoints()
    {
        expect(Value::Array, "an array");
        array([this](uint64_t) {
            expect(Value::Array, "a point [x, y, z]");
            countWithin(Limits::Points, mesh_.points.size());
            std::array<float, 3> xyz{};
            size_t count = 0;
            array([&](uint64_t) {
                if (count == 3) {
                    failAbove("expected a point [x, y, z]");
                }
                xyz[count++] = coordinate();
            });
            if (count != 3) {
                fail("expected a point [x, y, z]");
            }
            mesh_.points.push_back(xyz);
        });
    }

    void readPolygons()
    {
        expect(Value::Array, "an array");
        array([this](uint64_t) {
            expect(Value::Object, "a polygon object");
            countWithin(Limits::Polygons, mesh_.polygons.size());
            readPolygon();
        });
    }

    void readPolygon()
    {
        Polygon polygon;
        polygon.firstVertex = uint32_t(mesh_.vertices.size());
        bool hasVertices = false;
        object(polygonMembers, [&](int member) {
            switch (member) {
            case 0:
                hasVertices = true;
                readVertices(polygon);
                break;
            case 1: polygon.type = readType(); break;
            case 2: polygon.surface = nameOrNull(0); break;
            case 3: polygon.part = nameOrNull(1); break;
            case 4: polygon.color = nameOrNull(2); break;
            case 5: polygon.layer = index("a layer index"); break;
            }
        });
        if (!hasVertices) {
            fail("the polygon has no \"vertices\"");
        }
        mesh_.polygons.push_back(polygon);
    }

    void readVertices(Polygon &polygon)
    {
        expect(Value::Array, "an array");
        array([&](uint64_t) {
            countWithin(Limits::Vertices, mesh_.vertices.size());
            mesh_.vertices.push_back(index("a point index"));
        });
        polygon.vertexCount = uint32_t(mesh_.vertices.size() - polygon.firstVertex);
        if (polygon.vertexCount == 0) {
            fail("the polygon has no vertices");
        }
    }

    uint32_t readType()
    {
        expect(Value::String, "a polygon type text");
        bool whole = string(StringUse::Short);
        if (short_ == "FACE") {
            return faceType;
        }
        if (short_ == "PATCH" || short_ == "PTCH") {
            return patchType;
        }
        if (whole && short_.size() == 4) {
            uint32_t code = 0;
            for (char c : short_) {
                code = (code << 8) | uint8_t(c);
            }
            if (detail::isOtherTypeCode(code)) {
                return code;
            }
        }
        fail("the type " + quoted(short_) + (whole ? "" : "...") +
             " is neither FACE nor PATCH nor another four-character type code");
    }

    void readLayers()
    {
        expect(Value::Array, "an array");
        array([this](uint64_t) {
            expect(Value::Object, "an object");
            countWithin(Limits::Layers, mesh_.layers.size());
            Layer &layer = mesh_.layers.emplace_back();
            object(layerMembers, [&](int member) {
                if (member == 0) {
                    layer.number = layerNumber();
                } else if (textOrNull()) {
                    layer.name = name_;
                }
            });
        });
        if (mesh_.layers.empty()) {
            fail("a mesh has at least one layer");
        }
    }

    uint16_t layerNumber()
    {
        if (valueAhead() != Value::Number) {
            fail("expected a layer number from 0 to 65535");
        }
        std::string_view text = number();
        std::optional<uint64_t> value = detail::toWhole(text);
        if (!value || *value > 0xFFFF) {
            fail("expected a layer number from 0 to 65535, not " + quoted(text));
        }
        return uint16_t(*value);
    }

    void readSelection()
    {
        Value value = valueAhead();
        if (value == Value::Literal && literal()) {
            return;
        }
        if (value != Value::Object) {
            fail("expected an object");
        }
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
        expect(Value::Array, "an array");
        array([&](uint64_t) {
            countWithin(bound, out.size());
            out.push_back(index(what));
        });
    }

    void readEdges()
    {
        expect(Value::Array, "an array");
        array([this](uint64_t) {
            expect(Value::Array, "an edge [a, b] of two point indices");
            countWithin(Limits::Vertices, edges_.size());
            uint32_t ends[2] = {0, 0};
            size_t count = 0;
            array([&](uint64_t) {
                if (count == 2) {
                    failAbove("expected an edge [a, b] of two point indices");
                }
                ends[count++] = index("a point index");
            });
            if (count != 2) {
                fail("expected an edge [a, b] of two point indices");
            }
            edges_.emplace_back(ends[0], ends[1]);
        });
    }

    // ---- the checks that need the whole mesh, each naming the value's place

    void finish()
    {
        if (mesh_.layers.empty()) {
            mesh_.layers.push_back(Layer{});
        }
        takePointLayers();
        Selection &s = mesh_.selection;
        if (std::optional<base::MeshFault> fault = detail::firstMeshFault(mesh_, {s.points, s.polygons, edges_})) {
            failAt(in_.name(), pointerOf(*fault), base::describe(*fault));
        }
        for (auto [a, b] : edges_) {
            s.edges.emplace_back(std::min(a, b), std::max(a, b));
        }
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
        if (pointLayers_.size() != mesh_.points.size()) {
            failAt(in_.name(), "/point_layers",
                   "holds " + std::to_string(pointLayers_.size()) + " layer indices for " +
                       std::to_string(mesh_.points.size()) + " points");
        }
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
    Mesh mesh_;
    detail::NameIndex names_;
    std::vector<Step> path_;
    std::vector<bool> open_;  // the objects and arrays open in a value passed over
    uint64_t line_ = 1;
    uint64_t lineStart_ = 0;  // the offset where the line starts
    std::string short_;       // the text of the last member name or type read
    std::string name_;        // the text of the last name read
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

// Reader of Wavefront OBJ, line by line in one pass: "v" gives points, "f"
// polygons (all FACE, one layer), "usemtl" the surface and "g" the part of
// the polygons that follow; every other statement is passed over, and
// counted by its keyword (Mesh::readPast). The material library is not
// read: the material's name is all that is needed.
//
// Lines end at LF, CR LF or CR. A number is a decimal with an optional sign,
// point and exponent; a face's vertex is v, v/vt, v//vn or v/vt/vn, each a
// whole number other than 0. A positive vertex index counts from the first
// point of the file (a point further on too), a negative one back from the
// last point before it.
#include <algorithm>
#include <cstring>

#include "meshio/build.h"
#include "meshio/input.h"
#include "meshio/meshio.h"
#include "meshio/text.h"

namespace meshio {
namespace {

using detail::Input;
using detail::quoted;

// A number or a face's vertex is never longer than this in a sensible file;
// a longer token is refused rather than kept.
constexpr size_t longestToken = 1024;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }
bool isBreak(char c) { return isBlank(c) || isLineEnd(c); }

// inf, nan and their kin, which are numbers to some programs but no
// coordinate.
bool namesNonFinite(std::string_view token)
{
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) token.remove_prefix(1);
    std::string lower(token.substr(0, 8));
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.rfind("inf", 0) == 0 || lower.rfind("nan", 0) == 0;
}

// A whole number of a face's vertex: a sign, then digits; the value
// saturates at the largest 64-bit number. False when it is not one.
bool readIndex(std::string_view text, bool &negative, uint64_t &value)
{
    negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
    if (text.empty()) return false;
    value = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto digit = static_cast<unsigned>(static_cast<unsigned char>(text[i]) - '0');
        if (digit > 9) return false;
        // Nineteen digits always fit; from the twentieth on, one may not.
        value = i < 19 || value <= (UINT64_MAX - digit) / 10 ? value * 10 + digit : UINT64_MAX;
    }
    return true;
}

// The keywords of OBJ's statements: those read, and those passed over.
bool isObjKeyword(std::string_view keyword)
{
    static constexpr std::string_view keywords[] = {
        "v",     "vt",       "vn",       "vp",     "f",          "fo",        "l",      "p",     "g",    "o",
        "s",     "mg",       "usemtl",   "mtllib", "maplib",     "usemap",    "cstype", "deg",   "bmat", "step",
        "curv",  "curv2",    "surf",     "parm",   "trim",       "hole",      "scrv",   "sp",    "end",  "con",
        "bevel", "c_interp", "d_interp", "lod",    "shadow_obj", "trace_obj", "ctech",  "stech", "call", "csh"};
    return std::find(std::begin(keywords), std::end(keywords), keyword) != std::end(keywords);
}

class ObjReader {
public:
    explicit ObjReader(Input &in)
        : in_(in), limits_(in.limits()),
          names_(mesh_, in.limits(), [this](Limits::Kind kind, const std::string &what) { failLimit(kind, what); })
    {
    }

    Mesh read()
    {
        in_.skipByteOrderMark();
        while (!in_.atEnd()) {
            readStatement();
            skipLine();  // what the statement leaves: a comment, the words of statements not read
            endLine();
        }
        checkForwardIndex();
        refuseWithoutStatements();
        mesh_.pointLayers.assign(mesh_.points.size(), 0);
        mesh_.layers.push_back(Layer{});
        in_.finish();
        return std::move(mesh_);
    }

private:
    [[noreturn]] void fail(const std::string &what) const { fail(line_, what); }
    [[noreturn]] void fail(uint64_t line, const std::string &what) const
    {
        throw Error(in_.name() + ": line " + std::to_string(line) + ": " + what);
    }
    [[noreturn]] void failLimit(Limits::Kind kind, const std::string &what) const
    {
        throw LimitError(in_.name() + ": line " + std::to_string(line_) + ": " + what, kind);
    }

    // Past the blanks to the next token of the line; false at the line's
    // end (or the file's).
    bool toToken()
    {
        while (true) {
            while (in_.p < in_.end && isBlank(*in_.p)) ++in_.p;
            if (in_.p < in_.end) return !isLineEnd(*in_.p);
            if (!in_.more()) return false;
        }
    }

    // The token that starts here, up to a blank or the line's end; it
    // stays at hand until the next token is read.
    std::string_view token()
    {
        size_t length = 0;
        while (true) {
            const char *at = in_.p + length;
            while (at < in_.end && !isBreak(*at)) ++at;
            length = static_cast<size_t>(at - in_.p);
            if (at < in_.end || length > longestToken || !in_.more()) break;
        }
        std::string_view text(in_.p, length);
        if (length > longestToken)
            fail(quoted(text) + " is longer than " + std::to_string(longestToken) + " characters");
        in_.p += length;
        return text;
    }

    void skipLine()
    {
        while (true) {
            while (in_.p < in_.end && !isLineEnd(*in_.p)) ++in_.p;
            if (in_.p < in_.end || !in_.more()) return;
        }
    }

    // Past the line's end (at hand after skipLine), CR LF as one.
    void endLine()
    {
        if (in_.p == in_.end) return;  // the end of the file
        bool cr = *in_.p == '\r';
        ++in_.p;
        if (cr && in_.have(1) && *in_.p == '\n') ++in_.p;
        ++line_;
    }

    void readStatement()
    {
        if (!toToken() || *in_.p == '#') return;  // a blank line or a comment
        // The statements of most lines, told at once by their first byte.
        if (in_.end - in_.p >= 2 && isBlank(in_.p[1]) && (*in_.p == 'v' || *in_.p == 'f')) {
            sawStatement_ = true;
            const char keyword = *in_.p;
            in_.p += 2;
            keyword == 'v' ? readPoint() : readFace();
            return;
        }
        std::string_view keyword = token();
        if (!isObjKeyword(keyword)) {
            if (!firstOther_) firstOther_ = {line_, quoted(keyword)};
        } else {
            sawStatement_ = true;
        }
        if (keyword == "v")
            readPoint();
        else if (keyword == "f")
            readFace();
        else if (keyword == "usemtl")
            surface_ = readName(false);
        else if (keyword == "g")
            part_ = readName(true);
        else
            countReadPast(keyword);
    }

    // The keywords counted one by one, at most so many; a file of endless
    // made-up keywords counts the rest under one.
    static constexpr size_t countedKeywords = 64;
    void countReadPast(std::string_view keyword)
    {
        std::vector<std::pair<std::string, uint64_t>> &counts = mesh_.readPast;
        auto found = std::find_if(counts.begin(), counts.end(), [&](const auto &c) { return c.first == keyword; });
        if (found == counts.end() && counts.size() + 1 >= countedKeywords) {
            found = std::find_if(counts.begin(), counts.end(), [](const auto &c) { return c.first == otherKeywords; });
            keyword = otherKeywords;
        }
        if (found == counts.end()) {
            counts.emplace_back(std::string(keyword), 0);
            found = counts.end() - 1;
        }
        ++found->second;
    }
    static constexpr const char *otherKeywords = "(other keywords)";

    // The numbers of a point: x y z, then w or the colour r g b, which are
    // checked but not kept.
    void readPoint()
    {
        std::array<float, 3> xyz{};
        size_t count = 0;
        while (toToken() && *in_.p != '#') {
            std::optional<float> value = plainCoordinate();
            if (!value) value = coordinate(token());
            if (count < 3) xyz[count] = *value;
            ++count;
        }
        if (count != 3 && count != 4 && count != 6)
            fail("a point has " + std::to_string(count) + " numbers; it takes x y z, then w or r g b");
        if (mesh_.points.size() >= limits_[Limits::Points])
            failLimit(Limits::Points, detail::pastLimit(limits_, Limits::Points));
        mesh_.points.push_back(xyz);
    }

    // A coordinate written as a plain decimal (a sign, digits, a point, at
    // most 19 digits) that ends in the block at a blank or the line's end:
    // read at once. nullopt, nothing read, for any other token.
    std::optional<float> plainCoordinate()
    {
        const detail::DecimalScan scan = detail::scanDecimal(in_.p, in_.end);
        if (scan.count() == 0 || scan.count() > 19 || scan.stop == in_.end || !isBreak(*scan.stop)) return std::nullopt;
        const std::string_view text(in_.p, static_cast<size_t>(scan.stop - in_.p));
        in_.p = scan.stop;
        if (std::optional<float> exact = detail::exactDecimal(scan.digits, scan.fraction))
            return scan.sign == '-' ? -*exact : *exact;
        return detail::toFloat(text);  // 19 digits and no exponent: always within a float's range
    }

    float coordinate(std::string_view number) const
    {
        if (!detail::isObjNumber(number))
            fail(quoted(number) + (namesNonFinite(number) ? " is not a finite number" : " is not a number"));
        const std::optional<float> value = detail::toFloat(number);
        if (!value) fail(quoted(number) + " is too large for a single-precision coordinate");
        return *value;
    }

    void readFace()
    {
        const uint32_t first = static_cast<uint32_t>(mesh_.vertices.size());
        if (mesh_.polygons.empty()) firstFace_ = in_.offset();
        if (mesh_.polygons.size() == detail::sampledElements) reserveRest();
        while (toToken() && *in_.p != '#') {
            const VertexToken vertex = vertexToken();
            if (mesh_.vertices.size() >= limits_[Limits::Vertices])
                failLimit(Limits::Vertices, detail::pastLimit(limits_, Limits::Vertices));
            mesh_.vertices.push_back(vertex.index ? pointAt(false, *vertex.index, vertex.text) : pointOf(vertex.text));
        }
        const uint32_t count = static_cast<uint32_t>(mesh_.vertices.size() - first);
        if (count == 0) fail("a face with no vertices");
        if (mesh_.polygons.size() >= limits_[Limits::Polygons])
            failLimit(Limits::Polygons, detail::pastLimit(limits_, Limits::Polygons));
        mesh_.polygons.push_back(Polygon{first, count, faceType, 0, surface_, part_, noName});
    }

    // Room for the polygons and vertices the rest of a file of known size
    // holds at the rate of the faces read so far.
    void reserveRest()
    {
        const std::optional<uint64_t> size = in_.size();
        if (!size) return;
        const uint64_t read = mesh_.polygons.size(), now = in_.offset();
        const uint64_t more =
            detail::expectedMore(read, now - firstFace_, *size - now, limits_[Limits::Polygons] - read);
        const uint64_t vertices = more * mesh_.vertices.size() / read;
        detail::reserveMore(mesh_.polygons, more);
        detail::reserveMore(mesh_.vertices, std::min(vertices, limits_[Limits::Vertices] - mesh_.vertices.size()));
    }

    // The token of a face's vertex, and its index when it is a point index
    // alone (digits, at most 19, ending in the block at a blank or the
    // line's end), which is read at once; any other goes to pointOf.
    struct VertexToken {
        std::string_view text;
        std::optional<uint64_t> index;
    };
    VertexToken vertexToken()
    {
        const detail::DecimalScan scan = detail::scanDecimal(in_.p, in_.end);
        if (scan.sign != 0 || scan.point || scan.whole == 0 || scan.whole > 19 || scan.stop == in_.end ||
            !isBreak(*scan.stop))
            return {token(), std::nullopt};
        const std::string_view text(in_.p, static_cast<size_t>(scan.stop - in_.p));
        in_.p = scan.stop;
        return {text, scan.digits};
    }

    // The point a face's vertex names, from 0. A positive index past the
    // points read so far is kept for the check at the end.
    uint32_t pointOf(std::string_view vertex)
    {
        std::string_view parts[3];
        size_t count = splitVertex(vertex, parts);
        bool negative = false;
        uint64_t value = 0;
        bool wellFormed = count > 0 && readIndex(parts[0], negative, value);
        for (size_t i = 1; wellFormed && i < count; ++i) {
            bool otherNegative = false;
            uint64_t other = 0;
            bool noTexture = i == 1 && count == 3 && parts[1].empty();  // v//vn
            wellFormed = noTexture || (readIndex(parts[i], otherNegative, other) && other != 0);
        }
        if (!wellFormed) {
            fail(quoted(vertex) + " is not a face's vertex (v, v/vt, v//vn or v/vt/vn, each a whole number "
                                  "other than 0)");
        }
        return pointAt(negative, value, parts[0]);
    }

    // The point an index names (text, as the file writes it, for messages).
    uint32_t pointAt(bool negative, uint64_t value, std::string_view text)
    {
        const uint64_t points = mesh_.points.size();
        if (value == 0)
            fail("vertex index " + quoted(text) + " names no point (indices count from 1, or back from -1)");
        if (negative) {
            if (value > points)
                fail("vertex index " + quoted(text) + " reaches back past the " + std::to_string(points) +
                     " points before it");
            return static_cast<uint32_t>(points - value);
        }
        if (value > points && value > farthest_) {
            farthest_ = value;
            farthestLine_ = line_;
            farthestText_ = text;
        }
        return static_cast<uint32_t>(value - 1);
    }

    // The parts of "v/vt/vn" between its slashes; 0 for more than three.
    static size_t splitVertex(std::string_view vertex, std::string_view (&parts)[3])
    {
        size_t count = 0;
        for (size_t start = 0;; ++count) {
            size_t slash = vertex.find('/', start);
            if (count == 3) return 0;
            parts[count] = vertex.substr(start, slash == std::string_view::npos ? slash : slash - start);
            if (slash == std::string_view::npos) return count + 1;
            start = slash + 1;
        }
    }

    // A file with no statement of OBJ in it is not taken for an empty mesh:
    // random bytes or a note named .obj are no mesh at all.
    void refuseWithoutStatements() const
    {
        if (sawStatement_) return;
        if (firstOther_)
            fail(firstOther_->first, firstOther_->second +
                                         " is not a statement of OBJ, and no line of the file holds one (v, f, g, "
                                         "usemtl ...): not an OBJ file");
        throw Error(
            in_.name() +
            (in_.offset() == 0 ? ": the file is empty" : ": the file holds nothing but blank lines and comments") +
            ", no statement of OBJ (v, f, g, usemtl ...)");
    }

    void checkForwardIndex() const
    {
        if (farthest_ > mesh_.points.size()) {
            fail(farthestLine_, "vertex index " + quoted(farthestText_) + " names no point (the file has " +
                                    std::to_string(mesh_.points.size()) + " points)");
        }
    }

    // The rest of the line as a name: "usemtl" takes it whole, "g" its
    // words joined by one blank; none for no words and for "g default".
    NameId readName(bool group)
    {
        std::string text;
        while (toToken()) {
            if (!text.empty()) text += ' ';
            appendWord(text, group);
        }
        if (text.empty() || (group && text == "default")) return noName;
        if (text.find('\0') != std::string::npos)
            fail("the name " + quoted(text) + " holds a NUL byte, which ends a name in the host");
        return names_(text);
    }

    // One word (group) or the rest of the line but for blanks at its end.
    void appendWord(std::string &text, bool group)
    {
        const uint64_t room = limits_[Limits::NameBytes];
        while (true) {
            const char *at = in_.p;
            while (at < in_.end && !isLineEnd(*at) && !(group && isBlank(*at))) ++at;
            text.append(in_.p, at);
            in_.p = at;
            if (text.size() > room) failLimit(Limits::NameBytes, detail::pastLimit(limits_, Limits::NameBytes));
            if (at < in_.end || !in_.more()) break;
        }
        while (!text.empty() && isBlank(text.back())) text.pop_back();
    }

    Input &in_;
    const Limits &limits_;
    Mesh mesh_;
    detail::NameIndex names_;
    uint64_t line_ = 1;
    NameId surface_ = noName;
    NameId part_ = noName;
    uint64_t firstFace_ = 0;  // where the first face's vertices start
    uint64_t farthest_ = 0;   // the largest vertex index past the points before it
    uint64_t farthestLine_ = 0;
    std::string farthestText_;
    bool sawStatement_ = false;                                   // a line of an OBJ statement
    std::optional<std::pair<uint64_t, std::string>> firstOther_;  // the first line of another word: line, word
};

}  // namespace

namespace detail {

Mesh readObj(Input &in) { return ObjReader(in).read(); }

}  // namespace detail

Mesh readObj(std::string_view text, const std::string &name, const ReadOptions &options)
{
    detail::Input in(text, name, options);
    return detail::readObj(in);
}

}  // namespace meshio

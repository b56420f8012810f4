// What the readers refuse, in one table: each refusal names the file and
// the place (a JSON text's line and column, or the member of the value; an
// OBJ file's line; a byte of the host's object format) and says what is
// wrong, on one line of sensible length, and the bytes read in pieces as
// from a pipe are refused the same way.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "meshio/meshio.h"
#include "tests/meshio/mesh_builders.h"

using namespace meshtest;
using meshio::Format;

namespace {

struct Refusal {
    Format format;
    const char *name;
    std::string bytes;
    const char *says;  // a part of the message
};

// What reading the bytes refuses with, the file named as its format is.
std::string refusalOf(Format format, const std::string &bytes)
{
    return errorOf([&] {
        switch (format) {
        case Format::Lwo: return meshio::readLwo(bytes, "t.lwo");
        case Format::Json: return meshio::readJson(bytes, "t.json");
        case Format::Obj: break;
        }
        return meshio::readObj(bytes, "t.obj");
    });
}

TEST(Readers, RefuseNamingTheFileThePlaceAndWhatIsWrong)
{
    std::string hugeNumber = "{\"points\": [[0, 0." + std::string(100000, '1') + ", 0]]}";
    std::string hugeType =
        withSquare(R"("polygons": [{"vertices": [0], "type": ")" + std::string(100000, 'T') + R"("}])");
    const std::string three = "v 0 0 0\nv 1 0 0\nv 1 1 0\n";
    const Bytes square4 = points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    std::string sizePastEnd = form(Bytes().chunk("PNTS", square4));
    sizePastEnd[19] = char{60};  // PNTS claims 60 bytes, the FORM holds 48
    std::string formPastEnd = form(Bytes().chunk("PNTS", square4));
    formPastEnd[7] = static_cast<char>(formPastEnd[7] + 2);
    const Refusal refusals[] = {
        // JSON: the line and column of text that is not JSON, else the value's member.
        {Format::Json, "malformed", "{\n  \"points\": [[0, 0, 0],\n  ]\n}",
         "t.json: line 3, column 3: expected a value, found \"]\""},
        {Format::Json, "not UTF-8", "{\"polygons\": [{\"vertices\": [0], \"surface\": \"\xE9\"}]}",
         "t.json: line 1, column 45: the string is not valid UTF-8 (byte \"\\xe9\")"},
        {Format::Json, "number past double", "{\"points\": [[0, 1e999, 0]]}",
         "t.json: at /points/0/1: \"1e999\" is too large for a single-precision coordinate"},
        {Format::Json, "trailing text", "{}\n{}", "t.json: line 2, column 1: text follows the top-level object"},
        {Format::Json, "empty text", "  ", "t.json: line 1, column 3: the text holds no JSON value"},
        {Format::Json, "member twice", R"({"points": [], "polygons": [], "points": []})",
         "at /: the member \"points\" appears twice"},
        {Format::Json, "point list not an array", R"({"points": {"x": 1}})", "at /points: expected an array"},
        {Format::Json, "polygon not an object", withSquare(R"("polygons": [[0, 1, 2]])"),
         "at /polygons/0: expected a polygon object"},
        {Format::Json, "point of four coordinates", R"({"points": [[0, 0, 0, 0]]})",
         "at /points/0: expected a point [x, y, z]"},
        {Format::Json, "edge of three points",
         withSquare(R"("polygons": [{"vertices": [0, 1, 2]}], "selection": {"edges": [[0, 1, 2]]})"),
         "at /selection/edges/0: expected an edge [a, b] of two point indices"},
        {Format::Json, "point layers of the wrong length", withSquare(R"("point_layers": [0, 0])"),
         "at /point_layers: holds 2 layer indices for 4 points"},
        {Format::Json, "no layers", R"({"layers": []})", "at /layers: a mesh has at least one layer"},
        {Format::Json, "not an object", "[1, 2]", "t.json: line 1, column 1: the top level is not a JSON object"},
        {Format::Json, "point of two coordinates", R"({"points": [[0, 0]]})",
         "at /points/0: expected a point [x, y, z]"},
        {Format::Json, "coordinate not a number", R"({"points": [[0, "1", 0]]})", "at /points/0/1: expected a number"},
        {Format::Json, "coordinate past float", R"({"points": [[0, 1e39, 0]]})",
         "at /points/0/1: \"1e39\" is too large"},
        {Format::Json, "vertex past the points", withSquare(R"("polygons": [{"vertices": [0, 1, 4]}])"),
         "at /polygons/0/vertices/2: point index 4 is out of range (the mesh has 4 points)"},
        {Format::Json, "negative vertex", withSquare(R"("polygons": [{"vertices": [0, -1, 2]}])"),
         "at /polygons/0/vertices/1: expected a point index (a whole number from 0)"},
        {Format::Json, "no vertices", withSquare(R"("polygons": [{"vertices": [0, 1, 2]}, {"vertices": []}])"),
         "at /polygons/1/vertices: the polygon has no vertices"},
        {Format::Json, "vertices missing", withSquare(R"("polygons": [{"type": "FACE"}])"),
         "at /polygons/0: the polygon has no \"vertices\""},
        {Format::Json, "unknown type", withSquare(R"("polygons": [{"vertices": [0, 1, 2], "type": "TRI"}])"),
         "at /polygons/0/type: the type \"TRI\" is neither FACE nor PATCH"},
        {Format::Json, "tag not text", withSquare(R"("polygons": [{"vertices": [0, 1, 2], "part": 3}])"),
         "at /polygons/0/part: expected a text or null"},
        {Format::Json, "layer past the layers", withSquare(R"("polygons": [{"vertices": [0, 1, 2], "layer": 1}])"),
         "at /polygons/0/layer: layer index 1 is out of range (the mesh has 1 layers)"},
        {Format::Json, "point of another layer",
         withSquare(R"("layers": [{"number": 1}, {"number": 2}], "point_layers": [0, 0, 1, 1],
                       "polygons": [{"vertices": [0, 1, 2]}])"),
         "at /polygons/0/vertices/2: point 2 is in layer 1 but the polygon is in layer 0"},
        {Format::Json, "selected point past the points", withSquare(R"("selection": {"points": [4]})"),
         "at /selection/points/0: point index 4 is out of range"},
        {Format::Json, "selected polygon past the polygons",
         withSquare(R"("polygons": [{"vertices": [0, 1, 2]}], "selection": {"polygons": [0, 1]})"),
         "at /selection/polygons/1: polygon index 1 is out of range (the mesh has 1 polygons)"},
        {Format::Json, "selected edge not of the mesh",
         withSquare(R"("polygons": [{"vertices": [0, 1, 2]}], "selection": {"edges": [[0, 1], [1, 3]]})"),
         "at /selection/edges/1: points 1 and 3 are not the two ends of an edge of any polygon"},
        {Format::Json, "selected edge of one point",
         withSquare(R"("polygons": [{"vertices": [0, 0, 1]}], "selection": {"edges": [[0, 0]]})"),
         "at /selection/edges/0: points 0 and 0 are not the two ends"},
        {Format::Json, "U+0000 in a surface", withSquare(R"("polygons": [{"vertices": [0], "surface": "Gl\u0000ss"}])"),
         "t.json: at /polygons/0/surface: the name holds U+0000, which would end it in the host"},
        {Format::Json, "U+0000 in a layer name", R"({"layers": [{"name": "front"}, {"name": "\u0000"}]})",
         "t.json: at /layers/1/name: the name holds U+0000"},
        {Format::Json, "NUL and line end in a type",
         withSquare(R"("polygons": [{"vertices": [0], "type": "A\u0000\nB"}])"),
         "t.json: at /polygons/0/type: the type \"A\\x00\\nB\" is neither FACE nor PATCH"},
        {Format::Json, "100,000 digits", hugeNumber,
         "t.json: line 1, column 17: a number of more than 1024 characters"},
        {Format::Json, "100,000 characters of type", hugeType,
         "t.json: at /polygons/0/type: the type \"TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT...\"... is neither"},
        {Format::Json, "a control character in a string", "{\"layers\": [{\"name\": \"a\tb\"}]}",
         "t.json: line 1, column 24: a control character (\"\\t\") inside a string"},
        {Format::Json, "a lone high surrogate", R"({"layers": [{"name": "\ud800x"}]})",
         "a \\u escape of a high surrogate with no low one after it"},
        {Format::Json, "a lone low surrogate", R"({"layers": [{"name": "\udc00"}]})",
         "a \\u escape of a low surrogate"},
        {Format::Json, "an unknown escape", R"({"layers": [{"name": "\x41"}]})",
         "the escape \"\\\\x\" is not one of JSON's"},
        {Format::Json, "NaN", R"({"points": [[NaN, 0, 0]]})",
         "t.json: line 1, column 14: expected a value, found \"N\""},
        {Format::Json, "leading zero", R"({"points": [[01, 0, 0]]})",
         "t.json: line 1, column 14: \"01\" is not a JSON number"},
        {Format::Json, "a minus alone", R"({"points": [[-, 0, 0]]})", "\"-\" is not a JSON number"},
        {Format::Json, "index with a fraction", withSquare(R"("polygons": [{"vertices": [0, 1.0]}])"),
         "at /polygons/0/vertices/1: expected a point index (a whole number from 0), not \"1.0\""},
        {Format::Json, "index of 2^32 - 1", withSquare(R"("polygons": [{"vertices": [4294967295]}])"),
         "at /polygons/0/vertices/0: index \"4294967295\" is out of range"},
        // Twenty digits are more than the quick reading of a number adds up:
        // 2^64 + 1 must not wrap round to 1.
        {Format::Json, "index of 2^64 + 1", withSquare(R"("polygons": [{"vertices": [0, 18446744073709551617]}])"),
         "at /polygons/0/vertices/1: index \"18446744073709551617\" is out of range"},
        {Format::Json, "a point with no digits after it", R"({"points": [[1., 0, 0]]})",
         "t.json: line 1, column 14: \"1.\" is not a JSON number"},
        {Format::Json, "index of a hundred digits",
         withSquare(R"("selection": {"points": [)" + std::string(100, '9') + "]}"),
         "at /selection/points/0: index \"9999999999999999999999999999999999999999...\" is out of range"},
        {Format::Json, "a value that is not one", R"({"points": tru})", "t.json: line 1, column 12: not a JSON value"},
        {Format::Json, "the text ends in a string", R"({"points)",
         "t.json: line 1, column 9: the text ends inside a string"},
        // A file that holds none of its format's statements holds no mesh,
        // not an empty one.
        {Format::Json, "another program's settings", R"({"name": "tool", "version": 2})",
         "t.json: at /: the object holds none of the members of a mesh (points, polygons, selection, layers, "
         "point_layers): not a mesh file"},
        {Format::Obj, "a note", "Shopping list\nmilk\n",
         "t.obj: line 1: \"Shopping\" is not a statement of OBJ, and no line of the file holds one (v, f, g, "
         "usemtl ...): not an OBJ file"},
        {Format::Obj, "random bytes", std::string("#\n\x89\xd3\x1a\x00\xfe\x42 \x99\x0c\x7f\x05\n", 14),
         "t.obj: line 2: \"\\x89\\xd3\\x1a\\x00\\xfeB\" is not a statement of OBJ"},
        {Format::Obj, "empty", "", "t.obj: the file is empty, no statement of OBJ (v, f, g, usemtl ...)"},
        {Format::Obj, "comments alone", "# made by hand\n\n",
         "t.obj: the file holds nothing but blank lines and comments, no statement of OBJ"},
        // OBJ: the line, and the token as the file has it.
        {Format::Obj, "index beyond 32 bits", three + "f 1 2 4294967297\n",
         "t.obj: line 4: vertex index \"4294967297\" names no point (the file has 3 points)"},
        {Format::Obj, "index past 2^31, not negative", three + "f 1 2 2147483648\n",
         "t.obj: line 4: vertex index \"2147483648\" names no point (the file has 3 points)"},
        {Format::Obj, "index past 64 bits", three + "f 1 2 99999999999999999999999\n",
         "t.obj: line 4: vertex index \"99999999999999999999999\" names no point (the file has 3 points)"},
        {Format::Obj, "index past the points of the file", three + "f 1 2 3\nf 2 3 4\nv 0 0 1\nf 1 2 5\n",
         "t.obj: line 7: vertex index \"5\" names no point (the file has 4 points)"},
        {Format::Obj, "index 0", three + "f 1 0 2\n",
         "t.obj: line 4: vertex index \"0\" names no point (indices count from 1"},
        {Format::Obj, "negative past the points before it", "v 0 0 0\nf -1 -2 -1\nv 1 0 0\n",
         "t.obj: line 2: vertex index \"-2\" reaches back past the 1 points before it"},
        {Format::Obj, "coordinate not a number", "v a b c\n", "t.obj: line 1: \"a\" is not a number"},
        {Format::Obj, "coordinate with a tail", "v 1 2 3x\n", "t.obj: line 1: \"3x\" is not a number"},
        {Format::Obj, "hex coordinate", "v 0x10 0 0\n", "t.obj: line 1: \"0x10\" is not a number"},
        {Format::Obj, "w not a number", "v 0 0 0 w\n", "t.obj: line 1: \"w\" is not a number"},
        {Format::Obj, "index with a tail", three + "f 1x 2 3\n",
         "t.obj: line 4: \"1x\" is not a face's vertex (v, v/vt, v//vn or v/vt/vn, each a whole number other than 0)"},
        {Format::Obj, "fractional index", three + "f 1 2.9 3\n", "t.obj: line 4: \"2.9\" is not a face's vertex"},
        {Format::Obj, "slash with nothing after it", three + "f 1/ 2 3\n",
         "t.obj: line 4: \"1/\" is not a face's vertex"},
        {Format::Obj, "four parts", three + "f 1/1/1/1 2 3\n", "t.obj: line 4: \"1/1/1/1\" is not a face's vertex"},
        {Format::Obj, "normal index 0", three + "f 1//0 2//1 3//1\n", "t.obj: line 4: \"1//0\" is not a face's vertex"},
        {Format::Obj, "texture index not a number", three + "f 1/a 2 3\n",
         "t.obj: line 4: \"1/a\" is not a face's vertex"},
        {Format::Obj, "face of no vertices", three + "f\n", "t.obj: line 4: a face with no vertices"},
        {Format::Obj, "point of two numbers", "v 1 2\n",
         "t.obj: line 1: a point has 2 numbers; it takes x y z, then w or r g b"},
        {Format::Obj, "point of five numbers", "v 1 2 3 4 5\n", "t.obj: line 1: a point has 5 numbers"},
        {Format::Obj, "infinite coordinate", "v inf 0 0\n", "t.obj: line 1: \"inf\" is not a finite number"},
        {Format::Obj, "not a number", "v 0 -nan 0\n", "t.obj: line 1: \"-nan\" is not a finite number"},
        {Format::Obj, "coordinate past float", "v 0 0 1e39\n",
         "t.obj: line 1: \"1e39\" is too large for a single-precision coordinate"},
        {Format::Obj, "name holding a NUL", three + std::string("g wi\0ng\n", 8),
         "t.obj: line 4: the name \"wi\\x00ng\" holds a NUL byte, which ends a name in the host"},
        {Format::Obj, "token of a thousand digits and more", "v " + std::string(2000, '1') + " 0 0\n",
         "t.obj: line 1: \"1111111111111111111111111111111111111111...\" is longer than 1024 characters"},
        // The host's object format: the byte.
        {Format::Lwo, "too short", "FORM", "t.lwo: byte 0: too short for a FORM header"},
        {Format::Lwo, "not IFF", std::string("RIFF\0\0\0\4WAVE", 12), "byte 0: not an IFF FORM file"},
        {Format::Lwo, "other FORM type", std::string("FORM\0\0\0\4LWLO", 12),
         "byte 8: a FORM of type 'LWLO', not one of the object formats read (LWO2 and the older LWOB); save it from "
         "the host as LWO2"},
        {Format::Lwo, "FORM past the file", formPastEnd,
         "byte 4: FORM size 62 runs past the end of the file (68 bytes)"},
        {Format::Lwo, "chunk past the FORM", sizePastEnd, "byte 12: PNTS chunk size 60 runs past the end of the FORM"},
        {Format::Lwo, "truncated chunk header", form(Bytes().chunk("PNTS", square4).raw("TAGS")),
         "byte 68: truncated chunk header"},
        {Format::Lwo, "points not whole", form(Bytes().chunk("PNTS", Bytes().raw(std::string(13, '\0')))),
         "PNTS chunk size 13 is not a whole number of points"},
        {Format::Lwo, "polygon truncated",
         form(Bytes().chunk("PNTS", square4).chunk("POLS", Bytes().id("FACE").u2(3).u2(0).u2(1))),
         "byte 80: POLS polygon 0 is truncated (vertex 2 of 3)"},
        {Format::Lwo, "long index truncated",
         form(Bytes().chunk("PNTS", square4).chunk("POLS", Bytes().id("FACE").u2(1).u2(0xFF00))),
         "POLS polygon 0 is truncated"},
        {Format::Lwo, "polygon of no vertices",
         form(Bytes().chunk("PNTS", square4).chunk("POLS", pols("FACE", {{0, 1, 2}, {}}))),
         "byte 88: POLS polygon 1 has no vertices"},
        {Format::Lwo, "vertex past the points",
         form(Bytes().chunk("PNTS", square4).chunk("POLS", pols("FACE", {{0, 1, 4}}))),
         "byte 86: POLS polygon 0 names point 4 but its layer has 4 points"},
        {Format::Lwo, "vertex of another layer",
         form(Bytes()
                  .chunk("LAYR", layr(1, ""))
                  .chunk("PNTS", square4)
                  .chunk("LAYR", layr(2, ""))
                  .chunk("PNTS", points({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}))
                  .chunk("POLS", pols("FACE", {{0, 1, 3}}))),
         "POLS polygon 0 names point 3 but its layer has 3 points"},
        {Format::Lwo, "POLS type not ASCII", form(Bytes().chunk("POLS", Bytes().raw(std::string("F\0CE", 4)))),
         "byte 20: POLS type is not four ASCII characters"},
        {Format::Lwo, "PTAG polygon past its POLS",
         form(Bytes()
                  .chunk("TAGS", tags({"A"}))
                  .chunk("PNTS", square4)
                  .chunk("POLS", pols("FACE", {{0, 1, 2}}))
                  .chunk("PTAG", ptag("SURF", {{1, 0}}))),
         "PTAG SURF names polygon 1 but the POLS chunk before it has 1 polygons"},
        {Format::Lwo, "PTAG before any POLS of its layer",
         form(Bytes()
                  .chunk("TAGS", tags({"A"}))
                  .chunk("PNTS", square4)
                  .chunk("POLS", pols("FACE", {{0, 1, 2}}))
                  .chunk("LAYR", layr(1, ""))
                  .chunk("PTAG", ptag("PART", {{0, 0}}))),
         "PTAG PART names polygon 0 but no POLS chunk comes before it in its layer"},
        {Format::Lwo, "PTAG tag past TAGS",
         form(Bytes()
                  .chunk("TAGS", tags({"A"}))
                  .chunk("PNTS", square4)
                  .chunk("POLS", pols("FACE", {{0, 1, 2}}))
                  .chunk("PTAG", ptag("COLR", {{0, 1}}))),
         "PTAG COLR names tag 1 but TAGS holds 1 strings"},
        {Format::Lwo, "PTAG pair truncated",
         form(Bytes()
                  .chunk("TAGS", tags({"A"}))
                  .chunk("PNTS", square4)
                  .chunk("POLS", pols("FACE", {{0, 1, 2}}))
                  .chunk("PTAG", Bytes().id("SURF").u2(0))),
         "PTAG SURF pair is truncated"},
        {Format::Lwo, "TAGS string without NUL", form(Bytes().chunk("TAGS", Bytes().raw("Red"))),
         "byte 20: TAGS string has no terminating NUL"},
        {Format::Lwo, "LAYR too short", form(Bytes().chunk("LAYR", Bytes().u2(1))),
         "LAYR chunk of 2 bytes is too short"},
        {Format::Lwo, "infinite coordinate",
         form(Bytes().chunk("PNTS", points({{0, 0, 0}, {1, std::numeric_limits<float>::infinity(), 0}}))),
         "t.lwo: byte 36: PNTS point 1 has the coordinate inf, which is not a finite number"},
        {Format::Lwo, "coordinate not a number",
         form(Bytes().chunk("PNTS", points({{0, 0, std::numeric_limits<float>::quiet_NaN()}}))),
         "t.lwo: byte 28: PNTS point 0 has the coordinate nan, which is not a finite number"},
    };
    for (const Refusal &refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        const std::string message = refusalOf(refusal.format, refusal.bytes);
        EXPECT_NE(message.find(refusal.says), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        EXPECT_LT(message.size(), 160u) << message;
        expectSameInPieces(refusal.bytes, refusal.format);
    }
}

}  // namespace

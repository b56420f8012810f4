// The OBJ reader: what it takes from a file, and the line and token it names
// for whatever the format does not allow.
#include <gtest/gtest.h>

#include "meshio/meshio.h"
#include "tests/meshio/mesh_builders.h"

using namespace meshtest;
using meshio::Mesh;

namespace {

std::string readError(const std::string &text)
{
    return errorOf([&] { meshio::readObj(text, "t.obj"); });
}

const char *const corners = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

TEST(ObjRead, GoodFiles)
{
    struct Case {
        const char *name;
        std::string text;
        Mesh expected;
    } cases[] = {
        {"materials give surfaces, groups parts", std::string(corners) + R"(f 1 2 3
usemtl Metal
g wing
f 1/1 3/1 4/1
g
f -4 -3 -1
usemtl  Café 
g default
f 1//1 2//1 3//1 4//1
g left  wing
f 1/2/3 2/2/3 3/2/3
)",
         oneLayer(square(), {polygon({0, 1, 2}), polygon({0, 2, 3}, "Metal", "wing"), polygon({0, 1, 3}, "Metal"),
                             polygon({0, 1, 2, 3}, "Café"), polygon({0, 1, 2}, "Café", "left wing")})},
        {"a byte order mark, then the first line", "\xEF\xBB\xBFv 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n",
         oneLayer({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {polygon({0, 1, 2})})},
        {"CR LF and CR line ends, no end at the last line", "v 0 0 0\r\nv 1 0 0\rv 1 1 0\r\n\rf 1 2 3",
         oneLayer({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {polygon({0, 1, 2})})},
        {"w and colours read past, comments after the numbers",
         "v 0 0 0 1\nv 1 0 0 0.5 0.5 0.5\nv 1 1 0 # a corner\n# f 9 9 9\nf 1 2 3 # the face\n",
         oneLayer({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {polygon({0, 1, 2})})},
        {"numbers as writers put them", "v +1 -0.5 .25\nv 1. 1e2 -2.5E-1\nv 1e-50 0 -0\nf 1 2 3\n",
         oneLayer({{1, -0.5f, 0.25f}, {1, 100, -0.25f}, {0, 0, -0.0f}}, {polygon({0, 1, 2})})},
        {"a face naming points that come after it", "f 1 2 3\nv 0 0 0\nv 1 0 0\nv 1 1 0\n",
         oneLayer({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {polygon({0, 1, 2})})},
        {"statements not read are passed over",
         "mtllib a.mtl\no thing\ns 1\nvt 0 0\nvn 0 0 1\nl 1 2\nv 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n",
         oneLayer({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {polygon({0, 1, 2})})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(meshio::readObj(c.text, "t.obj"), c.expected);
        expectSameInPieces(c.text, meshio::Format::Obj);
    }
}

// What the reader passes over is counted by keyword, in the order first
// met; comments are not statements. Past 63 keywords the rest count as one.
TEST(ObjRead, StatementsReadPastAreCounted)
{
    Mesh mesh = meshio::readObj(
        "mtllib a.mtl\no thing\n# note\nl 1 2\nvt 0 0\nv 0 0 0\nv 1 0 0\nl 2 1\nvt 1 0\nvt 1 1\n", "t.obj");
    EXPECT_EQ(mesh.readPast,
              (std::vector<std::pair<std::string, uint64_t>>{{"mtllib", 1}, {"o", 1}, {"l", 2}, {"vt", 3}}));
    EXPECT_TRUE(mesh.polygons.empty());

    std::string many;
    for (int i = 0; i < 70; ++i) many.append("k").append(std::to_string(i)).append("\n");
    std::vector<std::pair<std::string, uint64_t>> counted = meshio::readObj(many + "k0\n", "t.obj").readPast;
    ASSERT_EQ(counted.size(), 64u);
    EXPECT_EQ(counted[0], (std::pair<std::string, uint64_t>{"k0", 2}));
    EXPECT_EQ(counted[62], (std::pair<std::string, uint64_t>{"k62", 1}));
    EXPECT_EQ(counted[63], (std::pair<std::string, uint64_t>{"(other keywords)", 7}));
}

// Each token the format does not allow, and the line and words that say so.
TEST(ObjRead, MalformedTokensNameTheLineAndTheToken)
{
    const std::string three = "v 0 0 0\nv 1 0 0\nv 1 1 0\n";
    struct Case {
        const char *name;
        std::string text;
        const char *message;
    } cases[] = {
        {"index beyond 32 bits", three + "f 1 2 4294967297\n",
         "t.obj: line 4: vertex index \"4294967297\" names no point (the file has 3 points)"},
        {"index past 2^31, not negative", three + "f 1 2 2147483648\n",
         "t.obj: line 4: vertex index \"2147483648\" names no point (the file has 3 points)"},
        {"index past 64 bits", three + "f 1 2 99999999999999999999999\n",
         "t.obj: line 4: vertex index \"99999999999999999999999\" names no point (the file has 3 points)"},
        {"index past the points of the file", three + "f 1 2 3\nf 2 3 4\nv 0 0 1\nf 1 2 5\n",
         "t.obj: line 7: vertex index \"5\" names no point (the file has 4 points)"},
        {"index 0", three + "f 1 0 2\n", "t.obj: line 4: vertex index \"0\" names no point (indices count from 1"},
        {"negative past the points before it", "v 0 0 0\nf -1 -2 -1\nv 1 0 0\n",
         "t.obj: line 2: vertex index \"-2\" reaches back past the 1 points before it"},
        {"coordinate not a number", "v a b c\n", "t.obj: line 1: \"a\" is not a number"},
        {"coordinate with a tail", "v 1 2 3x\n", "t.obj: line 1: \"3x\" is not a number"},
        {"hex coordinate", "v 0x10 0 0\n", "t.obj: line 1: \"0x10\" is not a number"},
        {"w not a number", "v 0 0 0 w\n", "t.obj: line 1: \"w\" is not a number"},
        {"index with a tail", three + "f 1x 2 3\n",
         "t.obj: line 4: \"1x\" is not a face's vertex (v, v/vt, v//vn or v/vt/vn, each a whole number other than 0)"},
        {"fractional index", three + "f 1 2.9 3\n", "t.obj: line 4: \"2.9\" is not a face's vertex"},
        {"slash with nothing after it", three + "f 1/ 2 3\n", "t.obj: line 4: \"1/\" is not a face's vertex"},
        {"four parts", three + "f 1/1/1/1 2 3\n", "t.obj: line 4: \"1/1/1/1\" is not a face's vertex"},
        {"normal index 0", three + "f 1//0 2//1 3//1\n", "t.obj: line 4: \"1//0\" is not a face's vertex"},
        {"texture index not a number", three + "f 1/a 2 3\n", "t.obj: line 4: \"1/a\" is not a face's vertex"},
        {"face of no vertices", three + "f\n", "t.obj: line 4: a face with no vertices"},
        {"point of two numbers", "v 1 2\n", "t.obj: line 1: a point has 2 numbers; it takes x y z, then w or r g b"},
        {"point of five numbers", "v 1 2 3 4 5\n", "t.obj: line 1: a point has 5 numbers"},
        {"infinite coordinate", "v inf 0 0\n", "t.obj: line 1: \"inf\" is not a finite number"},
        {"not a number", "v 0 -nan 0\n", "t.obj: line 1: \"-nan\" is not a finite number"},
        {"coordinate past float", "v 0 0 1e39\n",
         "t.obj: line 1: \"1e39\" is too large for a single-precision coordinate"},
        {"name holding a NUL", three + std::string("g wi\0ng\n", 8),
         "t.obj: line 4: the name \"wi\\x00ng\" holds a NUL byte, which ends a name in the host"},
        {"token of a thousand digits and more", "v " + std::string(2000, '1') + " 0 0\n",
         "t.obj: line 1: \"1111111111111111111111111111111111111111...\" is longer than 1024 characters"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(readError(c.text).find(c.message), std::string::npos) << readError(c.text);
        expectSameInPieces(c.text, meshio::Format::Obj);
    }
}

TEST(ObjRead, LinesCountForEveryLineEnd)
{
    for (const char *end : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(testing::PrintToString(end));
        std::string text;
        for (const char *line : {"# a comment", "v 0 0 0", "", "v 1 0 0", "f 1 2 3"}) {
            text += std::string(line) + end;
        }
        EXPECT_EQ(readError(text), "t.obj: line 5: vertex index \"3\" names no point (the file has 2 points)");
    }
}

}  // namespace

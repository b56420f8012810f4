// The JSON mesh format: reading (its refusals are in refusals_test.cpp) and
// writing it back.
#include <gtest/gtest.h>

#include "meshio/meshio.h"
#include "tests/meshio/mesh_builders.h"

using namespace meshtest;
using meshio::faceType;
using meshio::Mesh;
using meshio::patchType;
using meshio::typeCode;

namespace {

std::string readError(const std::string &text)
{
    return errorOf([&] { meshio::readJson(text, "t.json"); });
}

TEST(JsonRead, GoodFiles)
{
    Mesh tagged = oneLayer(square(), {polygon({0, 1, 2}, "Café", std::nullopt, "Red"),
                                      polygon({0, 2, 3}, std::nullopt, "wing", std::nullopt, patchType)});
    Mesh curve = oneLayer(square(), {polygon({0, 1, 2, 3}, std::nullopt, std::nullopt, std::nullopt, typeCode("CURV")),
                                     polygon({2, 3}, std::nullopt, std::nullopt, std::nullopt, patchType)});
    Mesh layered = oneLayer(square(), {polygon({2, 3}, std::nullopt, std::nullopt, std::nullopt, faceType, 1)});
    layered.layers = {{1, "front"}, {7, "back"}};
    layered.pointLayers = {0, 0, 1, 1};
    Mesh selected = oneLayer(square(), {polygon({0, 1, 2}), polygon({0, 2, 3})});
    selected.selection = {{1, 3}, {0, 1}, {{0, 2}, {2, 3}}};
    Mesh negative = oneLayer({{-1, 2, -3}, {0, 0, 0}, {1, 1, 1}},
                             {polygon({0, 1, 2}, std::nullopt, std::nullopt, std::nullopt, faceType, 1)});
    negative.layers = {{0, ""}, {3, ""}};
    negative.pointLayers = {1, 1, 1};
    struct Case {
        const char *name;
        std::string text;
        Mesh expected;
    } cases[] = {
        {"empty object", "{}", oneLayer({})},
        {"members in any order, unknown ones skipped, whole numbers as coordinates",
         R"({"comment": {"points": [1], "x": [[{}]]}, "polygons": [{"layer": 1, "vertices": [0, 1, 2], "uv": [0.5]}],
             "point_layers": [1, 1, 1], "selection": null, "points": [[-1, 2, -3], [0, 0, 0], [1.0, 1, 1e0]],
             "layers": [{"number": 0}, {"name": null, "number": 3}]})",
         negative},
        {"tags, absent members null, absent type FACE",
         withSquare(R"("polygons": [{"vertices": [0, 1, 2], "type": "FACE", "surface": "Caf\u00e9", "color": "Red"},
                                    {"vertices": [0, 2, 3], "type": "PATCH", "surface": null, "part": "wing"}])"),
         tagged},
        {"another type code, and PTCH as PATCH",
         withSquare(
             R"("polygons": [{"vertices": [0, 1, 2, 3], "type": "CURV"}, {"vertices": [2, 3], "type": "PTCH"}])"),
         curve},
        {"layers", withSquare(R"("layers": [{"number": 1, "name": "front"}, {"number": 7, "name": "back"}],
                                  "point_layers": [0, 0, 1, 1], "polygons": [{"vertices": [2, 3], "layer": 1}])"),
         layered},
        {"selection sorted, repeats dropped, edges smaller point first",
         withSquare(R"("polygons": [{"vertices": [0, 1, 2]}, {"vertices": [0, 2, 3]}],
                       "selection": {"points": [3, 1, 3], "polygons": [1, 0], "edges": [[3, 2], [2, 0], [0, 2]]})"),
         selected},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(meshio::readJson(c.text, "t.json"), c.expected);
        expectSameInPieces(c.text, meshio::Format::Json);
    }
}

TEST(JsonRead, WhatJsonAllowsIsRead)
{
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    Mesh named = oneLayer(square(), {polygon({0, 1, 2}, "Caf\u00e9 \U0001F600", "\"wing\"\n")});
    struct Case {
        const char *name;
        std::string text;
        Mesh expected;
    } cases[] = {
        {"a byte order mark, CR and CR LF line ends", "\xEF\xBB\xBF{\r\"points\":\r\n[[0, 0, 0]]\r}",
         oneLayer({{0, 0, 0}})},
        {"any number, any depth in members not read",
         R"({"points": [], "extra": [1e999, -0.0e-400, 123456789012345678901234567890, {"a": [true, false, null]}], "more": )" +
             deep + "}",
         oneLayer({})},
        {"escapes in names and member names, a surrogate pair",
         withSquare(R"("\u0070olygons": [{"vertices": [0, 1, 2], "surface": "Caf\u00e9 \ud83d\ude00",
                       "part": "\"wing\"\n"}])"),
         named},
        {"a number that rounds to zero, and the largest float", R"({"points": [[1e-50, -1e-60, 3.4028235e38]]})",
         oneLayer({{0, -0.0f, 3.4028235e38f}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(meshio::readJson(c.text, "t.json"), c.expected);
        expectSameInPieces(c.text, meshio::Format::Json);
    }
}

// A string is read eight bytes at a time where it can be: an escape, a byte
// of UTF-8 past ASCII or a control character is found at any place of it.
TEST(JsonRead, StringsAreReadWhereverTheirSpecialBytesStand)
{
    struct Special {
        const char *written;  // as the JSON text has it
        const char *read;     // what the name holds, or nullptr when the text is refused
    } specials[] = {
        {"\\\"", "\""}, {"\\u00e9", "\xC3\xA9"}, {"\xC3\xA9", "\xC3\xA9"}, {"\t", nullptr}, {"\\\\", "\\"},
    };
    for (const Special &special : specials) {
        for (size_t before = 0; before < 18; ++before) {
            SCOPED_TRACE(testing::PrintToString(special.written) + " after " + std::to_string(before) + " bytes");
            const std::string lead(before, 'a');
            const std::string text = R"({"layers": [{"name": ")" + lead + special.written + "bcdefghij" + R"("}]})";
            if (special.read == nullptr) {
                EXPECT_EQ(readError(text), "t.json: line 1, column " + std::to_string(23 + before) +
                                               ": a control character (\"\\t\") inside a string; JSON writes it as an "
                                               "escape");
            } else {
                Mesh mesh = meshio::readJson(text, "t.json");
                ASSERT_EQ(mesh.layers.size(), 1u);
                EXPECT_EQ(mesh.layers[0].name, lead + special.read + "bcdefghij");
            }
            expectSameInPieces(text, meshio::Format::Json);
        }
    }
}

TEST(JsonRead, LinesCountForEveryLineEnd)
{
    for (const char *end : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(testing::PrintToString(end));
        std::string text = std::string("{") + end + "\"points\": [" + end + "  [0, 0, 0]," + end + "  x]}";
        EXPECT_EQ(readError(text), "t.json: line 4, column 3: expected a value, found \"x\"");
    }
}

TEST(JsonWrite, RoundTripKeepsMeshAndSelection)
{
    Mesh mesh;
    mesh.layers = {{1, "front"}, {2, "Café"}};
    mesh.points = {{0.1f, -2.5f, 1e-7f}, {1, 0, 0}, {1, 1, 0}, {3.4028235e38f, 1, 0}, {0, 0, 1}, {1, 0, 1}};
    mesh.pointLayers = {0, 0, 0, 0, 1, 1};
    setPolygons(mesh, {polygon({0, 1, 2}, "Café", "wing", "DkGreen"), polygon({0, 2, 3}),
                       polygon({0, 1, 2, 3}, std::nullopt, std::nullopt, std::nullopt, patchType),
                       polygon({4, 5}, "tail", std::nullopt, std::nullopt, typeCode("BONE"), 1)});
    mesh.selection = {{0, 5}, {1, 3}, {{0, 2}, {2, 3}, {4, 5}}};
    Mesh plain = oneLayer(square(), {polygon({0, 1, 2, 3})});
    for (const Mesh &m : {mesh, plain, oneLayer({})}) {
        std::string text = meshio::writeJson(m);
        EXPECT_EQ(meshio::readJson(text, "t.json"), m) << text;
    }
}

TEST(JsonWrite, OneLineEachPointAndPolygon)
{
    Mesh mesh = oneLayer({{0.1f, 0, 2}, {1, 0, 0}, {1, 1, 0}}, {polygon({0, 1, 2}, "Red")});
    mesh.selection.polygons = {0};
    EXPECT_EQ(meshio::writeJson(mesh), R"({
  "points": [
    [0.1,0.0,2.0],
    [1.0,0.0,0.0],
    [1.0,1.0,0.0]
  ],
  "polygons": [
    {"vertices":[0,1,2],"type":"FACE","surface":"Red","part":null,"color":null}
  ],
  "selection": {"points":[],"polygons":[0],"edges":[]}
}
)");
}

TEST(JsonWrite, MeshesJsonCannotHoldAreErrors)
{
    Mesh notUtf8 = oneLayer(square(), {polygon({0, 1, 2}, std::string("Caf\xE9"))});
    Mesh notFinite = oneLayer({{0, 0, std::numeric_limits<float>::infinity()}});
    Mesh badSelection = oneLayer(square(), {polygon({0, 1, 2})});
    badSelection.selection.edges = {{0, 3}};
    struct Case {
        const char *name;
        Mesh mesh;
        const char *message;
    } cases[] = {
        {"text not UTF-8", notUtf8, "polygon 0 holds a text that is not valid UTF-8"},
        {"coordinate not finite", notFinite, "point 0 has a coordinate that is not a finite number"},
        {"selected edge not of the mesh", badSelection,
         "the selection: points 0 and 3 are not the two ends of an edge of any polygon"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            meshio::writeJson(c.mesh);
            ADD_FAILURE() << "no error";
        } catch (const meshio::Error &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace

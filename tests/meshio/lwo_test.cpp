// The reader and writer of the host's object format (what the reader
// refuses of LWO2 is in refusals_test.cpp).
#include <gtest/gtest.h>

#include <limits>
#include <numeric>

#include "meshio/meshio.h"
#include "tests/meshio/mesh_builders.h"

using namespace meshtest;
using meshio::faceType;
using meshio::Mesh;
using meshio::patchType;
using meshio::typeCode;

namespace {

Mesh read(const std::string &bytes) { return meshio::readLwo(bytes, "t.lwo"); }

std::string readError(const std::string &bytes)
{
    return errorOf([&] { read(bytes); });
}

struct GoodFile {
    const char *name;
    std::string bytes;
    Mesh expected;
};

Mesh twoLayers()
{
    Mesh mesh;
    mesh.layers = {{1, "front"}, {2, "back"}};
    mesh.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
    mesh.pointLayers = {0, 0, 0, 1, 1, 1};
    setPolygons(mesh, {polygon({0, 1, 2}, "Red"), polygon({3, 4, 5}, "Blue", std::nullopt, std::nullopt, faceType, 1)});
    return mesh;
}

Mesh twoPolsChunks()
{
    Mesh mesh = oneLayer(square());
    setPolygons(mesh, {polygon({0, 1, 2}, "A"), polygon({0, 2, 3}),
                       polygon({0, 1, 2, 3}, std::nullopt, "wing", std::nullopt, patchType),
                       polygon({3, 2, 1}, "B", std::nullopt, "DkGreen", patchType)});
    return mesh;
}

Mesh otherTypes()
{
    Mesh mesh = oneLayer(square());
    setPolygons(mesh,
                {polygon({0, 1, 2, 3}, std::nullopt, std::nullopt, std::nullopt, typeCode("CURV")), polygon({1, 3})});
    return mesh;
}

std::vector<GoodFile> goodFiles()
{
    return {
        {"no LAYR: one unnamed layer",
         form(Bytes()
                  .chunk("TAGS", tags({"Default"}))
                  .chunk("PNTS", points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}))
                  .chunk("POLS", pols("FACE", {{0, 1, 2}}))
                  .chunk("PTAG", ptag("SURF", {{0, 0}}))),
         [] {
             Mesh m = oneLayer({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {polygon({0, 1, 2}, "Default")});
             return m;
         }()},
        {"empty FORM", form(Bytes()), oneLayer({})},
        {"layers: point indices local to their layer",
         form(Bytes()
                  .chunk("TAGS", tags({"Red", "Blue"}))
                  .chunk("LAYR", layr(1, "front"))
                  .chunk("PNTS", points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}))
                  .chunk("POLS", pols("FACE", {{0, 1, 2}}))
                  .chunk("PTAG", ptag("SURF", {{0, 0}}))
                  .chunk("LAYR", layr(2, "back"))
                  .chunk("PNTS", points({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}))
                  .chunk("POLS", pols("FACE", {{0, 1, 2}}))
                  .chunk("PTAG", ptag("SURF", {{0, 1}}))),
         twoLayers()},
        {"two POLS chunks, each PTAG naming polygons of the chunk before it",
         form(Bytes()
                  .chunk("TAGS", tags({"A", "wing", "B", "DkGreen"}))
                  .chunk("PNTS", points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}))
                  .chunk("POLS", pols("FACE", {{0, 1, 2}, {0, 2, 3}}))
                  .chunk("PTAG", ptag("SURF", {{0, 0}}))
                  .chunk("POLS", pols("PTCH", {{0, 1, 2, 3}, {3, 2, 1}}))
                  .chunk("PTAG", ptag("PART", {{0, 1}}))
                  .chunk("PTAG", ptag("SURF", {{1, 2}}))
                  .chunk("PTAG", ptag("COLR", {{1, 3}}))),
         twoPolsChunks()},
        {"other types kept, unknown chunks, odd sizes and flag bits skipped",
         form(Bytes()
                  .chunk("PNTS", points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}))
                  .chunk("VMAP", Bytes().raw("odd"))
                  .chunk("POLS", Bytes().id("CURV").u2(0xFC04).u2(0).vxLong(1).u2(2).u2(3))
                  .chunk("PTAG", ptag("SMGP", {{7, 9}}))
                  .chunk("POLS", pols("FACE", {{1, 3}}))
                  .chunk("SURF", Bytes().s0("Default").raw("anything"))),
         otherTypes()},
        // A chunk of odd size ends with a pad byte, which writers leave out
        // at the end of the FORM; and a string's pad byte at its chunk's end.
        {"the last chunk's pad byte missing",
         form(Bytes()
                  .chunk("PNTS", points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}))
                  .chunk("POLS", pols("FACE", {{0, 1, 2}}))
                  .raw(Bytes().id("VMAP").u4(3).raw("odd").str())),
         oneLayer({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {polygon({0, 1, 2})})},
        {"a string's pad byte missing at its chunk's end",
         form(Bytes()
                  .chunk("TAGS", Bytes().raw(std::string("Re\0", 3)))
                  .chunk("PNTS", points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}))
                  .chunk("POLS", pols("FACE", {{0, 1, 2}}))
                  .chunk("PTAG", ptag("SURF", {{0, 0}}))),
         oneLayer({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {polygon({0, 1, 2}, "Re")})},
    };
}

TEST(LwoRead, GoodFiles)
{
    for (const GoodFile &file : goodFiles()) {
        SCOPED_TRACE(file.name);
        EXPECT_EQ(read(file.bytes), file.expected);
        expectSameInPieces(file.bytes, meshio::Format::Lwo);
    }
}

// The older object format: a FORM of type LWOB.
std::string lwob(const Bytes &chunks)
{
    return Bytes().id("FORM").u4(static_cast<uint32_t>(chunks.size() + 4)).id("LWOB").raw(chunks.str()).str();
}

// LWOB polygons: the vertex count, the U2 indices and the I2 surface (from 1).
struct LwobPolygon {
    std::vector<uint32_t> vertices;
    int16_t surface;
};

Bytes lwobPolygons(std::initializer_list<LwobPolygon> polygons, Bytes b = {})
{
    for (const LwobPolygon &polygon : polygons) {
        b.u2(static_cast<uint32_t>(polygon.vertices.size()));
        for (uint32_t v : polygon.vertices) b.u2(v);
        b.u2(static_cast<uint16_t>(polygon.surface));
    }
    return b;
}

const Bytes lwobSquare = points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});

// Points, polygons with their surfaces and detail polygons map onto the
// mesh; every polygon a FACE in one layer, curves and surface definitions
// passed over, SRFS wherever it comes.
TEST(LwobRead, GoodFiles)
{
    const GoodFile files[] = {
        {"polygons with their surfaces",
         lwob(Bytes()
                  .chunk("PNTS", lwobSquare)
                  .chunk("SRFS", tags({"Metal", "Wood"}))
                  .chunk("POLS", lwobPolygons({{{0, 1, 2, 3}, 1}, {{0, 2, 1}, 2}}))),
         oneLayer(square(), {polygon({0, 1, 2, 3}, "Metal"), polygon({0, 2, 1}, "Wood")})},
        // A negative surface: the polygon's detail polygons follow, counted.
        {"detail polygons follow their polygon",
         lwob(Bytes()
                  .chunk("PNTS", lwobSquare)
                  .chunk("SRFS", tags({"Body", "Decal"}))
                  .chunk("POLS", lwobPolygons({{{1, 2, 3}, 1}},
                                              lwobPolygons({{{0, 1, 2, 3}, -1}}, Bytes())
                                                  .u2(2)
                                                  .raw(lwobPolygons({{{0, 1, 2}, 2}, {{0, 2, 3}, 1}}).str())))),
         oneLayer(square(), {polygon({0, 1, 2, 3}, "Body"), polygon({0, 1, 2}, "Decal"), polygon({0, 2, 3}, "Body"),
                             polygon({1, 2, 3}, "Body")})},
        {"names after the polygons, other chunks passed over",
         lwob(Bytes()
                  .chunk("PNTS", lwobSquare)
                  .chunk("CRVS", lwobPolygons({{{0, 1}, 1}}))
                  .chunk("POLS", lwobPolygons({{{3, 2, 1}, 1}}))
                  .chunk("SRFS", tags({"Odd"}))
                  .chunk("SURF", Bytes().s0("Odd").raw("COLR"))),
         oneLayer(square(), {polygon({3, 2, 1}, "Odd")})},
        {"nothing but its type", lwob(Bytes()), oneLayer({})},
        {"the last chunk of odd size without its pad byte",
         lwob(Bytes()
                  .chunk("PNTS", lwobSquare)
                  .chunk("POLS", lwobPolygons({{{0, 1, 2}, 1}}))
                  .raw(Bytes().id("SRFS").u4(3).raw(std::string("Re\0", 3)).str())),
         oneLayer(square(), {polygon({0, 1, 2}, "Re")})},
    };
    for (const GoodFile &file : files) {
        SCOPED_TRACE(file.name);
        Mesh mesh = read(file.bytes);
        EXPECT_EQ(mesh, file.expected);
        expectSameInPieces(file.bytes, meshio::Format::Lwo);
        // Written as the current format, and read back the same.
        EXPECT_EQ(read(meshio::writeLwo(mesh, "t.lwo")), mesh);
    }
}

TEST(LwobRead, BadFilesNameWhereAndWhat)
{
    const Bytes names = Bytes().chunk("PNTS", lwobSquare).chunk("SRFS", tags({"A"}));
    struct Case {
        const char *name;
        std::string bytes;
        const char *message;
    } cases[] = {
        {"surface 0", lwob(Bytes(names).chunk("POLS", lwobPolygons({{{0, 1, 2}, 0}}))),
         "t.lwo: byte 94: POLS polygon 0 names surface 0 (SRFS names count from 1)"},
        {"surface past SRFS", lwob(Bytes(names).chunk("POLS", lwobPolygons({{{0, 1, 2}, 1}, {{0, 1, 2}, 2}}))),
         "t.lwo: byte 104: POLS polygon 1 names surface 2 but SRFS holds 1 names"},
        {"point past the points", lwob(Bytes(names).chunk("POLS", lwobPolygons({{{0, 4, 2}, 1}}))),
         "t.lwo: byte 90: POLS polygon 0 names point 4 but the file has 4 points before it"},
        {"more vertices than the current format holds",
         lwob(Bytes(names).chunk("POLS", lwobPolygons({{std::vector<uint32_t>(1024, 0), 1}}))),
         "t.lwo: byte 86: POLS polygon 0 has 1024 vertices, more than the 1023 a polygon of the host's object formats "
         "holds"},
        {"no vertices", lwob(Bytes(names).chunk("POLS", lwobPolygons({{{}, 1}}))),
         "t.lwo: byte 86: POLS polygon 0 has no vertices"},
        {"polygon truncated", lwob(Bytes(names).chunk("POLS", Bytes().u2(3).u2(0).u2(1))),
         "t.lwo: byte 86: POLS polygon 0 is truncated"},
        {"detail count missing", lwob(Bytes(names).chunk("POLS", lwobPolygons({{{0, 1, 2}, -1}}))),
         "t.lwo: byte 96: POLS detail polygon count is truncated"},
        {"details of a detail",
         lwob(Bytes(names).chunk("POLS",
                                 lwobPolygons({{{0, 1, 2}, -1}}).u2(1).raw(lwobPolygons({{{0, 1, 2}, -1}}).str()))),
         "t.lwo: byte 98: POLS detail polygon 1 has detail polygons of its own"},
        {"points not whole", lwob(Bytes().chunk("PNTS", Bytes().raw(std::string(13, '\0')))),
         "t.lwo: byte 12: PNTS chunk size 13 is not a whole number of points (12 bytes each)"},
        {"chunk past the FORM", lwob(Bytes().raw("PNTS").u4(60)),
         "t.lwo: byte 12: PNTS chunk size 60 runs past the end of the FORM (byte 20)"},
        {"SRFS name without its NUL", lwob(Bytes().chunk("SRFS", Bytes().raw("AB"))),
         "t.lwo: byte 20: SRFS name has no terminating NUL before the end of its chunk"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readError(c.bytes), c.message);
        expectSameInPieces(c.bytes, meshio::Format::Lwo);
    }
}

TEST(LwoWrite, BytesLaidOutAsTheFormatNeeds)
{
    Mesh mesh = oneLayer(square(), {polygon({0, 1, 2}, "A"), polygon({0, 2, 3}, std::nullopt, "A"),
                                    polygon({0, 1, 2, 3}, std::nullopt, std::nullopt, "Red", patchType)});
    std::string expected = form(Bytes()
                                    .chunk("TAGS", tags({"A", "Red"}))
                                    .chunk("LAYR", layr(0, ""))
                                    .chunk("PNTS", points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}))
                                    .chunk("POLS", pols("FACE", {{0, 1, 2}, {0, 2, 3}}))
                                    .chunk("PTAG", ptag("SURF", {{0, 0}}))
                                    .chunk("PTAG", ptag("PART", {{1, 0}}))
                                    .chunk("POLS", pols("PTCH", {{0, 1, 2, 3}}))
                                    .chunk("PTAG", ptag("COLR", {{0, 1}})));
    EXPECT_EQ(meshio::writeLwo(mesh, "t.lwo"), expected);
}

// Enough points and polygons in one run that indices need the four-byte form.
Mesh pastShortIndices()
{
    Mesh mesh;
    mesh.layers = {{0, ""}, {5, "Café"}};
    mesh.points.push_back({0, 0, 0});
    mesh.pointLayers.push_back(0);
    for (uint32_t i = 0; i < 0xFF10; ++i) {
        mesh.points.push_back({static_cast<float>(i), static_cast<float>(i % 7), 0.5f});
        mesh.pointLayers.push_back(1);
    }
    for (uint32_t i = 0; i < 0xFF08; ++i) {
        add(mesh,
            polygon({1 + i, 2 + i, 3 + i}, i % 3 ? std::optional<std::string>("S") : std::nullopt,
                    i + 1 == 0xFF08 ? std::optional<std::string>("last") : std::nullopt, std::nullopt, faceType, 1));
    }
    return mesh;
}

TEST(LwoWrite, RoundTripKeepsEveryIndex)
{
    Mesh mixed = twoPolsChunks();
    add(mixed, polygon({0, 1, 2, 3}, std::nullopt, std::nullopt, std::nullopt, typeCode("CURV")));
    add(mixed, polygon({3, 0, 1}, "A"));
    Mesh cases[] = {twoLayers(), mixed, otherTypes(), oneLayer({}), pastShortIndices()};
    for (const Mesh &mesh : cases) {
        std::string bytes = meshio::writeLwo(mesh, "t.lwo");
        EXPECT_EQ(read(bytes), mesh);
    }
}

TEST(LwoWrite, MeshesTheFormatCannotHoldAreErrors)
{
    Mesh big = oneLayer({}, {});
    for (uint32_t i = 0; i < 1024; ++i) {
        big.points.push_back({static_cast<float>(i), 0, 0});
    }
    big.pointLayers.assign(big.points.size(), 0);
    std::vector<uint32_t> all(1024);
    std::iota(all.begin(), all.end(), 0u);
    add(big, polygon(all));
    Mesh outOfOrder = twoLayers();
    std::swap(outOfOrder.polygons[0], outOfOrder.polygons[1]);
    Mesh pointsOutOfOrder = twoLayers();
    pointsOutOfOrder.polygons.clear();
    pointsOutOfOrder.pointLayers = {0, 0, 1, 0, 1, 1};
    Mesh empty = oneLayer(square(), {polygon({})});
    Mesh crossLayer = twoLayers();
    crossLayer.vertices[crossLayer.polygons[1].firstVertex] = 0;
    Mesh badType = otherTypes();
    badType.polygons[0].type = 0x43550000;  // "CU" and two NULs
    struct Case {
        const char *name;
        Mesh mesh;
        const char *message;
    } cases[] = {
        {"too many vertices", big,
         "t.lwo: polygon 0 has 1024 vertices but the host's object format holds at most 1023 "
         "per polygon; write the JSON mesh format (.json) instead"},
        {"polygons out of layer order", outOfOrder, "polygon 1 comes after a polygon of a later layer"},
        {"points out of layer order", pointsOutOfOrder, "point 3 comes after a point of a later layer"},
        {"no vertices", empty, "polygon 0 has no vertices"},
        {"point of another layer", crossLayer,
         "polygon 1, vertex 0: point 0 is in layer 0 but the polygon is in layer 1"},
        {"bad type code", badType, "polygon 0 has the type code 'CU?\?'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            meshio::writeLwo(c.mesh, "t.lwo");
            ADD_FAILURE() << "no error";
        } catch (const meshio::Error &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace

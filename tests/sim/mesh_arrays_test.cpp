// A mesh handed over as flat arrays is the mesh built polygon by polygon,
// and arrays that do not fit together are refused before anything is kept.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/sim_support.h"

namespace {

using sim::Kind;
using sim::PolygonType;

// Three polygons over five points: a quad, a triangle in layer 1 and a
// patch; the names list holds "Glass" twice, so that both entries are one
// surface.
sim::MeshArrays threePolygons()
{
    sim::MeshArrays a;
    a.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}};
    a.pointLayers = {0, 0, 0, 0, 1};
    a.vertexStart = {0, 4, 7, 10};
    a.vertices = {0, 1, 2, 3, 1, 4, 2, 0, 2, 3};
    a.types = {PolygonType::Face, PolygonType::Face, PolygonType::Patch};
    a.polygonLayers = {0, 1, 0};
    a.names = {"Glass", "Wheel", "Glass", "Red"};
    a.tags[0] = {0, sim::noTag, 2};
    a.tags[1] = {sim::noTag, 1, sim::noTag};
    a.tags[2] = {3, sim::noTag, sim::noTag};
    a.polygonSelected = {0, 1, 0};
    a.pointSelected = {0, 0, 7, 0, 0};
    return a;
}

TEST(MeshArrays, GiveTheMeshThatAddingThePolygonsGives)
{
    sim::Mesh fromArrays(threePolygons());
    sim::Mesh added = support::MeshBuilder()
                          .points(4)
                          .points(1, false, 1)
                          .polygon({.vertices = {0, 1, 2, 3}, .surface = "Glass", .color = "Red"})
                          .polygon({.vertices = {1, 4, 2}, .part = "Wheel", .selected = true, .layer = 1})
                          .polygon({.vertices = {0, 2, 3}, .type = PolygonType::Patch, .surface = "Glass"})
                          .build();
    added.setSelected(Kind::Point, 2, true);

    ASSERT_EQ(fromArrays.polygonCount(), added.polygonCount());
    ASSERT_EQ(fromArrays.pointCount(), added.pointCount());
    for (uint32_t p = 0; p < added.polygonCount(); ++p) {
        SCOPED_TRACE(p);
        auto a = fromArrays.vertices(p), b = added.vertices(p);
        EXPECT_EQ(std::vector<uint32_t>(a.begin(), a.end()), std::vector<uint32_t>(b.begin(), b.end()));
        EXPECT_EQ(fromArrays.type(p), added.type(p));
        EXPECT_EQ(fromArrays.polygonLayer(p), added.polygonLayer(p));
        for (uint32_t tag : {TAG_SURFACE, TAG_PART, TAG_COLOR}) EXPECT_EQ(fromArrays.tag(p, tag), added.tag(p, tag));
    }
    for (uint32_t point = 0; point < added.pointCount(); ++point)
        EXPECT_EQ(fromArrays.point(point).layer, added.point(point).layer);
    for (Kind kind : {Kind::Point, Kind::Polygon}) {
        EXPECT_EQ(fromArrays.selected(kind), added.selected(kind));
        EXPECT_EQ(fromArrays.selectedCount(kind), added.selectedCount(kind));
    }
    EXPECT_EQ(fromArrays.edgeCount(), added.edgeCount());

    // The host selects both "Glass" polygons by the one name.
    sim::Host host(std::move(fromArrays));
    host.setProductWord(sim::Host::productWord(2285, 11));
    host.mesh().clearSelection(Kind::Polygon);
    host.mesh().setSelected(Kind::Polygon, 0, true);
    EXPECT_EQ(support::runClean("TrovaSurf", host), 0);
    EXPECT_EQ(support::selectedOf(host, Kind::Polygon), (std::vector<uint32_t>{0, 2}));
}

TEST(MeshArrays, ThatDoNotFitTogetherAreRefused)
{
    struct Case {
        const char *what;
        void (*spoil)(sim::MeshArrays &);
    };
    const Case cases[] = {
        {"offsets that stop short of the vertex list", [](sim::MeshArrays &a) { a.vertexStart.back() = 9; }},
        {"offsets that go backwards", [](sim::MeshArrays &a) { a.vertexStart[1] = 8; }},
        {"a vertex list without offsets", [](sim::MeshArrays &a) { a.vertexStart.clear(); }},
        {"a vertex naming no point", [](sim::MeshArrays &a) { a.vertices[5] = 5; }},
        {"a tag naming no text", [](sim::MeshArrays &a) { a.tags[1][0] = 4; }},
        {"a type for too few polygons", [](sim::MeshArrays &a) { a.types.pop_back(); }},
        {"a layer for too many points", [](sim::MeshArrays &a) { a.pointLayers.push_back(0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim::MeshArrays arrays = threePolygons();
        c.spoil(arrays);
        EXPECT_THROW(sim::Mesh{std::move(arrays)}, std::invalid_argument);
    }
}

}  // namespace

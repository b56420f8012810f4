// The rules of a valid mesh: the first one a mesh breaks, which element
// breaks it, and the words that say what is wrong.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/mesh_rules.h"

namespace {

using base::MeshRule;
using Edges = std::vector<std::pair<uint32_t, uint32_t>>;

// Polygons as lists of vertices, each with its layer.
struct Polygons {
    std::vector<std::vector<uint32_t>> lists;
    std::vector<uint32_t> layers;
    size_t count() const { return lists.size(); }
    std::span<const uint32_t> vertices(size_t p) const { return lists[p]; }
    uint32_t layer(size_t p) const { return layers[p]; }
};

// Two layers: a quad of points 0-3 in layer 0, a triangle of points 4-6 in
// layer 1, and a polygon of one point naming point 2 twice.
struct Mesh {
    Polygons polygons{{{0, 1, 2, 3}, {4, 5, 6}, {2, 2}}, {0, 1, 0}};
    std::vector<uint32_t> pointLayers{0, 0, 0, 0, 1, 1, 1};
    size_t layers = 2;
    std::vector<uint32_t> points, selectedPolygons;
    Edges edges;
};

std::optional<base::MeshFault> firstFault(const Mesh &m)
{
    const base::PointLayers layers{m.layers, m.pointLayers};
    if (auto fault = base::firstPointLayerFault(layers)) return fault;
    if (auto fault = base::firstPolygonFault(m.polygons, m.pointLayers.size(), layers)) return fault;
    return base::firstSelectionFault(m.polygons, m.pointLayers.size(), {m.points, m.selectedPolygons, m.edges});
}

// The fault is the one expected: its rule, the element and part that break
// it, and the words that say what is wrong.
void expectFault(const std::optional<base::MeshFault> &fault, MeshRule rule, uint64_t element, uint32_t part,
                 const std::string &says)
{
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->rule, rule);
    EXPECT_EQ(fault->element, element);
    EXPECT_EQ(fault->part, part);
    EXPECT_EQ(base::describe(*fault), says);
}

struct Case {
    const char *name;
    void (*spoil)(Mesh &);
    std::optional<MeshRule> rule;  // none: the mesh is valid
    uint64_t element;
    uint32_t part;
    const char *says;
};

TEST(MeshRules, FirstFaultNamesTheElementAndWhatIsWrong)
{
    const Case cases[] = {
        {"a valid mesh with a selection of each kind",
         [](Mesh &m) {
             m.points = {6, 0};
             m.selectedPolygons = {2};
             m.edges = {{3, 0}, {0, 3}, {6, 4}, {1, 2}};
         },
         std::nullopt, 0, 0, ""},
        {"a point past the layers", [](Mesh &m) { m.pointLayers[5] = 2; }, MeshRule::PointLayer, 5, 0,
         "layer index 2 is out of range (the mesh has 2 layers)"},
        {"a polygon past the layers", [](Mesh &m) { m.polygons.layers[1] = 7; }, MeshRule::PolygonLayer, 1, 0,
         "layer index 7 is out of range (the mesh has 2 layers)"},
        {"a vertex past the points", [](Mesh &m) { m.polygons.lists[1][2] = 7; }, MeshRule::VertexPoint, 1, 2,
         "point index 7 is out of range (the mesh has 7 points)"},
        {"a vertex of another layer", [](Mesh &m) { m.polygons.lists[0][1] = 5; }, MeshRule::VertexLayer, 0, 1,
         "point 5 is in layer 1 but the polygon is in layer 0"},
        {"a selected point past the points",
         [](Mesh &m) {
             m.points = {1, 9};
         },
         MeshRule::SelectedPoint, 1, 0, "point index 9 is out of range (the mesh has 7 points)"},
        {"a selected polygon past the polygons", [](Mesh &m) { m.selectedPolygons = {3}; }, MeshRule::SelectedPolygon,
         0, 0, "polygon index 3 is out of range (the mesh has 3 polygons)"},
        {"the second end of a selected edge past the points",
         [](Mesh &m) {
             m.edges = {{0, 1}, {2, 8}};
         },
         MeshRule::SelectedEdgeEnd, 1, 1, "point index 8 is out of range (the mesh has 7 points)"},
        {"a diagonal of the quad, after edges that are there",
         [](Mesh &m) {
             m.edges = {{1, 0}, {5, 6}, {0, 2}};
         },
         MeshRule::SelectedEdge, 2, 0, "points 0 and 2 are not the two ends of an edge of any polygon"},
        {"an edge of one point, which a repeated vertex does not make",
         [](Mesh &m) {
             m.edges = {{2, 2}};
         },
         MeshRule::SelectedEdge, 0, 0, "points 2 and 2 are not the two ends of an edge of any polygon"},
        {"the same missing edge twice, the first named",
         [](Mesh &m) {
             m.edges = {{0, 1}, {6, 0}, {0, 6}};
         },
         MeshRule::SelectedEdge, 1, 0, "points 6 and 0 are not the two ends of an edge of any polygon"},
        {"a missing edge whose smaller point is the smaller point of no polygon edge",
         [](Mesh &m) {
             m.polygons.lists[1] = {4, 5};
             m.edges = {{5, 6}};
         },
         MeshRule::SelectedEdge, 0, 0, "points 5 and 6 are not the two ends of an edge of any polygon"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh;
        c.spoil(mesh);
        std::optional<base::MeshFault> fault = firstFault(mesh);
        if (c.rule) {
            expectFault(fault, *c.rule, c.element, c.part, c.says);
        } else {
            EXPECT_FALSE(fault.has_value());
        }
    }
}

// The host's mesh keeps no layers: a polygon may use the points of any.
TEST(MeshRules, WithoutLayersOnlyThePointsCount)
{
    Polygons crossing{{{0, 5, 6}, {1, 9}}, {0, 0}};
    expectFault(base::firstPolygonFault(crossing, 7), MeshRule::VertexPoint, 1, 1,
                "point index 9 is out of range (the mesh has 7 points)");
}

TEST(MeshRules, TagsNameTexts)
{
    const uint32_t none = UINT32_MAX;
    std::vector<std::vector<uint32_t>> tags = {{0, none, 1}, {none, none, none}, {1, 2, none}};
    auto tag = [&](size_t p, uint32_t slot) { return tags[p][slot]; };
    EXPECT_FALSE(base::firstTagFault(3, 3, none, tag).has_value());
    expectFault(base::firstTagFault(3, 2, none, tag), MeshRule::Tag, 2, 1,
                "text index 2 is out of range (the mesh has 2 texts)");
}

}  // namespace

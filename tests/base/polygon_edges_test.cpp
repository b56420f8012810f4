// The host's edge rule, which the mesh files, the simulated host and the
// previewer share: each neighbouring pair, the closing pair last, none for a
// pair naming one point twice.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "base/polygon_edges.h"

namespace {

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

struct EdgeCase {
    const char *what;
    std::vector<uint32_t> vertices;
    Pairs edges;
};

TEST(PolygonEdges, NeighbouringPairsClosingPairLast)
{
    const EdgeCase cases[] = {
        {"no vertex", {}, {}},
        {"one vertex", {5}, {}},
        {"two vertices: one edge, no closing pair of its own", {1, 2}, {{1, 2}}},
        {"two vertices naming one point", {1, 1}, {}},
        {"a triangle", {1, 2, 3}, {{1, 2}, {2, 3}, {3, 1}}},
        {"a repeat at neighbouring positions", {1, 1, 2, 3}, {{1, 2}, {2, 3}, {3, 1}}},
        {"a repeat at first and last", {4, 5, 6, 4}, {{4, 5}, {5, 6}, {6, 4}}},
        {"there and back", {1, 2, 1}, {{1, 2}, {2, 1}}},
    };
    for (const EdgeCase &c : cases) {
        Pairs seen;
        base::forEachPolygonEdge(c.vertices, [&](uint32_t a, uint32_t b) { seen.emplace_back(a, b); });
        EXPECT_EQ(seen, c.edges) << c.what;
    }
}

}  // namespace

// What each release of the host has, as the simulated host plays it: on
// either side of every threshold of its table, the records' lengths and the
// members a module may call.
#include <gtest/gtest.h>

#include "sim/host_release.h"
#include "sim/sim.h"

namespace {

struct ReleaseCase {
    uintptr_t productWord;
    bool edgesMode;
    bool edges, vertexMapEdits, polygonSurface;
    size_t editSessionBytes, commandBytes, pointInfoBytes;
};

constexpr uintptr_t word(int32_t build, int32_t major, int32_t minor = 0)
{
    return (static_cast<uintptr_t>(major) << 20) | (static_cast<uintptr_t>(minor) << 16) |
           (static_cast<uintptr_t>(build) << 4);
}

const ReleaseCase releaseCases[] = {
    {0, false, false, false, false, 280, 48, 56},                // no product word: the oldest
    {word(997, 8), false, false, false, false, 280, 48, 56},     // below both thresholds of the edges
    {word(998, 8), false, true, false, false, 544, 72, 80},      // the edges by build
    {word(0, 9), false, true, false, false, 544, 72, 80},        // by major version
    {word(0, 9, 5), false, true, false, false, 544, 72, 80},     // 9.5
    {word(0, 9, 6), false, true, true, false, 600, 72, 80},      // 9.6: the vertex map edits
    {word(0, 10, 0), false, true, true, false, 600, 72, 80},     // 10
    {word(0, 11, 0), false, true, true, true, 632, 72, 80},      // 11: the polygon's surface and type
    {word(4095, 15, 15), false, true, true, true, 632, 72, 80},  // the newest a word can say
    {word(0, 8), true, true, false, false, 544, 72, 80},         // a host in edges mode has the edges
};

class Releases : public testing::TestWithParam<ReleaseCase> {};

TEST_P(Releases, HaveTheRecordsOfTheirTime)
{
    const ReleaseCase &c = GetParam();
    sim::ReleaseRecords records = sim::recordsOf(sim::releaseOf(c.productWord), c.edgesMode);
    EXPECT_EQ(records.edges, c.edges);
    EXPECT_EQ(records.vertexMapEdits, c.vertexMapEdits);
    EXPECT_EQ(records.polygonSurface, c.polygonSurface);
    EXPECT_EQ(records.editSessionBytes, c.editSessionBytes);
    EXPECT_EQ(records.commandBytes, c.commandBytes);
    EXPECT_EQ(records.pointInfoBytes, c.pointInfoBytes);
    EXPECT_EQ(records.polygonInfoBytes, c.edges ? 72u : 52u);
}

INSTANTIATE_TEST_SUITE_P(Words, Releases, testing::ValuesIn(releaseCases));

}  // namespace

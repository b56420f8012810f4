// Sel_IrregulaPol through the loader and the simulated host.
#include <numeric>

#include "tests/support/fault_allocator.h"
#include "tests/support/sim_support.h"

namespace {

using namespace support;
using sim::Kind;
using Polygons = std::vector<std::vector<uint32_t>>;

const std::vector<std::string> runOrder = {
    "global Info Messages 2",
    "lookupCommand SEL_POLYGON",
    "executeCommand SEL_POLYGON",
    "beginEdit",
    "scanPolygons",
    "finishEdit(0)",
    "info",
};
const std::vector<std::string_view> orderPrefixes = {
    "global", "lookupCommand", "executeCommand", "beginEdit", "scanPolygons", "finishEdit", "info"};

struct IrregularCase {
    const char *name;
    Polygons polygons;
    std::vector<uint32_t> selectedBefore;
    std::vector<uint32_t> selectedAfter;
    std::optional<std::string> countText;  // nullopt: none found
};
void PrintTo(const IrregularCase &c, std::ostream *out) { *out << c.name; }

class Irregular : public ::testing::TestWithParam<IrregularCase> {};

TEST_P(Irregular, SelectsExactlyTheIrregularPolygonsAndReports)
{
    const IrregularCase &c = GetParam();
    auto module = loadModule();
    ASSERT_TRUE(module);
    sim::Host host(polygonMesh(c.polygons, c.selectedBefore));

    EXPECT_EQ(runClean(*module, "Sel_IrregulaPol", host), 0);

    EXPECT_EQ(host.mesh().selected(Kind::Polygon), c.selectedAfter);
    ASSERT_EQ(host.journal().size(), 1u);
    EXPECT_EQ(host.journal()[0].name, "SEL_POLYGON");
    EXPECT_EQ(host.journal()[0].args, (std::vector<std::optional<std::string>>{"CLEAR"}));
    EXPECT_EQ(traceOf(host, orderPrefixes), runOrder);

    ASSERT_EQ(host.messages().size(), 1u);
    const sim::Message &message = host.messages()[0];
    EXPECT_EQ(message.kind, sim::MessageKind::Info);
    EXPECT_EQ(message.text, c.countText ? "Found Irregular Pols" : "Not Found Irregular Pols");
    EXPECT_EQ(message.detail, c.countText);
}

Polygons twelveIrregularAndOneRegular()
{
    Polygons polygons;
    for (uint32_t i = 0; i < 12; ++i) polygons.push_back({i, i + 1, i + 2, i});
    polygons.push_back({0, 1, 2, 3});
    return polygons;
}

std::vector<uint32_t> firstIndices(uint32_t count)
{
    std::vector<uint32_t> indices(count);
    std::iota(indices.begin(), indices.end(), 0u);
    return indices;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Irregular,
    ::testing::Values(
        IrregularCase{"FirstAndThird", {{0, 1, 0, 2}}, {}, {0}, "1"},
        IrregularCase{"Neighbours", {{0, 1, 1, 2}}, {}, {0}, "1"},
        IrregularCase{"FirstAndLast", {{0, 1, 2, 3, 0}}, {}, {0}, "1"},
        IrregularCase{"ThreeTimesCountsOnce", {{0, 1, 0, 2, 0}}, {}, {0}, "1"},
        IrregularCase{"TriangleWithRepeat", {{0, 1, 0}}, {}, {}, std::nullopt},
        IrregularCase{"RegularIsDeselected", {{0, 1, 2, 3}}, {0}, {}, std::nullopt},
        IrregularCase{"NoPolygons", {}, {}, {}, std::nullopt},
        IrregularCase{
            "Mixed", {{0, 1, 2, 3}, {4, 5, 6, 5}, {0, 1, 0}, {7, 8, 9, 10, 7}, {1, 2, 3, 4}}, {0, 4}, {1, 3}, "2"},
        IrregularCase{"Twelve", twelveIrregularAndOneRegular(), {12}, firstIndices(12), "12"}),
    [](const ::testing::TestParamInfo<IrregularCase> &test) { return std::string(test.param.name); });

TEST(IrregularFailures, NoMessageServiceChangesNothing)
{
    auto module = loadModule();
    ASSERT_TRUE(module);
    sim::Host host(polygonMesh({{0, 1, 2, 3}, {0, 1, 0, 2}}, {0}));
    host.setGlobalAvailable("Info Messages 2", false);

    EXPECT_EQ(runClean(*module, "Sel_IrregulaPol", host), 2);

    EXPECT_EQ(host.mesh().selected(Kind::Polygon), (std::vector<uint32_t>{0}));
    EXPECT_TRUE(host.journal().empty());
    EXPECT_TRUE(traceOf(host, {"beginEdit"}).empty());
    EXPECT_TRUE(host.messages().empty());
}

TEST(IrregularFailures, NoEditSessionLeavesTheSelectionCleared)
{
    auto module = loadModule();
    ASSERT_TRUE(module);
    sim::Host host(polygonMesh({{0, 1, 2, 3}, {0, 1, 0, 2}}, {0, 1}));
    host.failBeginEdit(1);

    EXPECT_EQ(runClean(*module, "Sel_IrregulaPol", host), 2);

    EXPECT_TRUE(host.mesh().selected(Kind::Polygon).empty());
    EXPECT_EQ(journalNames(host), (std::vector<std::string>{"SEL_POLYGON"}));
    EXPECT_TRUE(host.messages().empty());
    EXPECT_TRUE(traceOf(host, {"scanPolygons", "finishEdit"}).empty());
}

// Large polygons: a ring over `size` points, optionally with the vertex at
// `from` named again at `to`.
struct LargeCase {
    const char *name;
    uint32_t size;
    std::optional<std::pair<uint32_t, uint32_t>> repeat;
    bool allocatorFails;  // the scratch buffer cannot be had
};
void PrintTo(const LargeCase &c, std::ostream *out) { *out << c.name; }

class LargePolygon : public ::testing::TestWithParam<LargeCase> {};

TEST_P(LargePolygon, FindsTheRepeatAndFreesItsBuffer)
{
    const LargeCase &c = GetParam();
    std::vector<uint32_t> ring(c.size);
    std::iota(ring.begin(), ring.end(), 0u);
    if (c.repeat) ring[c.repeat->second] = ring[c.repeat->first];
    auto module = loadModule(WEXTOOLS_FAULT_MODULE_PATH);
    ASSERT_TRUE(module);
    sim::Host host(polygonMesh({ring}));
    faultAllocatorReset();
    if (c.allocatorFails) faultAllocatorFailAfter(0);

    EXPECT_EQ(runClean(*module, "Sel_IrregulaPol", host), 0);
    long requests = faultAllocatorRequests();
    faultAllocatorReset();

    // Small polygons take the pair test and no memory; large ones one
    // scratch buffer, sorted instead of compared pair by pair.
    if (c.size <= 8) {
        EXPECT_EQ(requests, 0);
    }
    if (c.size > 32) {
        EXPECT_EQ(requests, 1);
    }
    EXPECT_EQ(host.mesh().selected(Kind::Polygon), c.repeat ? std::vector<uint32_t>{0} : std::vector<uint32_t>{});
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].detail, c.repeat ? std::optional<std::string>("1") : std::nullopt);
    EXPECT_EQ(faultAllocatorLiveBlocks(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, LargePolygon,
                         ::testing::Values(LargeCase{"HundredThousandDistinct", 100000, std::nullopt, false},
                                           LargeCase{"HundredThousandOneRepeat", 100000, std::pair{17u, 99990u}, false},
                                           LargeCase{"HundredThousandNeighbours", 100000, std::pair{50000u, 50001u},
                                                     false},
                                           LargeCase{"PairTestedFirstAndLast", 8, std::pair{0u, 7u}, false},
                                           LargeCase{"SortedFirstAndLast", 9, std::pair{0u, 8u}, false},
                                           LargeCase{"SortedDistinct", 9, std::nullopt, false},
                                           LargeCase{"SortedNeighbours", 33, std::pair{20u, 21u}, false},
                                           LargeCase{"NoBufferRepeat", 40, std::pair{3u, 38u}, true},
                                           LargeCase{"NoBufferDistinct", 40, std::nullopt, true}),
                         [](const ::testing::TestParamInfo<LargeCase> &test) { return std::string(test.param.name); });

// Many large polygons of growing and equal sizes share one buffer: it is
// taken for the first, grown for larger ones only, and freed at the end.
TEST(LargePolygonBuffer, IsKeptForTheRunAndGrownAsNeeded)
{
    Polygons polygons;
    uint32_t next = 0;
    auto addRing = [&](uint32_t size, bool repeat) {
        std::vector<uint32_t> ring(size);
        std::iota(ring.begin(), ring.end(), next);
        if (repeat) ring[size - 2] = ring[1];
        next += size;
        polygons.push_back(ring);
    };
    for (int i = 0; i < 200; ++i) addRing(64, i % 2 == 0);
    addRing(1000, true);
    addRing(40, false);
    addRing(5000, false);
    auto module = loadModule(WEXTOOLS_FAULT_MODULE_PATH);
    ASSERT_TRUE(module);
    sim::Host host(polygonMesh(polygons));
    faultAllocatorReset();

    EXPECT_EQ(runClean(*module, "Sel_IrregulaPol", host), 0);

    EXPECT_EQ(host.mesh().selectedCount(Kind::Polygon), 101u);
    EXPECT_TRUE(host.mesh().isSelected(Kind::Polygon, 200));
    EXPECT_FALSE(host.mesh().isSelected(Kind::Polygon, 202));
    EXPECT_LE(faultAllocatorRequests(), 3);  // one for 64, grown for 1000 and for 5000 at most
    EXPECT_EQ(faultAllocatorLiveBlocks(), 0);
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].detail, std::optional<std::string>("101"));
}

}  // namespace

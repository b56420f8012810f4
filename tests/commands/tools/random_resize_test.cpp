// RandomDeSel through the loader and the simulated host. The expected
// choices follow from the generator's published seeds: after a load its
// first values modulo 10 are 6, 0, 8, 8, 8, 4, then 9, 8, 4, 3.
#include "tests/support/fault_allocator.h"
#include "tests/support/sim_support.h"

namespace {

using namespace support;
using sim::Kind;
using Indices = std::vector<uint32_t>;

// Runs RandomDeSel with the user's script and gives its result.
int32_t resize(const sim::Module &module, sim::Host &host, Script script)
{
    host.queueDialog(std::move(script));
    return runClean(module, "RandomDeSel", host);
}

// count triangles that share no point.
std::vector<std::vector<uint32_t>> separateTriangles(uint32_t count)
{
    std::vector<std::vector<uint32_t>> triangles;
    for (uint32_t i = 0; i < count; ++i) triangles.push_back({3 * i, 3 * i + 1, 3 * i + 2});
    return triangles;
}

// Ten elements of the kind, the listed ones selected: ten points; ten
// separate triangles; or the ten edges of one ring, in ring order.
sim::Mesh tenOf(Kind kind, const Indices &selected)
{
    if (kind == Kind::Point) return pointRow(10, selected);
    if (kind == Kind::Polygon) return polygonMesh(separateTriangles(10), selected);
    sim::Mesh mesh = polygonMesh({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}});
    for (uint32_t edge : selected) mesh.setSelected(Kind::Edge, edge, true);
    return mesh;
}

// The first run after a load, pool 10 and four changes, marks 0, 4, 6, 8.
const Indices firstMarks = {0, 4, 6, 8};
// The run after it continues the sequence: 9, 8, 4, 3.
const Indices secondMarks = {3, 4, 8, 9};

// A selection mode, the kind of element it resizes and the host's select
// operation for that kind.
struct ModeCase {
    int32_t mode;
    Kind kind;
    const char *select;
};

struct ResizeCase {
    const char *name;
    Indices selectedBefore;
    int32_t target;
    Indices selectedAfter;
    size_t changes;  // the pool elements marked, each selected or deselected once
};
void PrintTo(const ResizeCase &c, std::ostream *out) { *out << c.name; }

class Resize : public ::testing::TestWithParam<std::tuple<ModeCase, ResizeCase>> {};

TEST_P(Resize, ChangesExactlyTheDrawnElementsOfThePool)
{
    auto [m, c] = GetParam();
    auto module = loadModule();
    ASSERT_TRUE(module);
    sim::Host host(tenOf(m.kind, c.selectedBefore));
    host.setSelectionMode(m.mode);

    EXPECT_EQ(resize(*module, host, {type(c.target), accept()}), 0);

    EXPECT_EQ(host.mesh().selected(m.kind), c.selectedAfter);
    EXPECT_TRUE(host.messages().empty());
    // The select operation is called for the marked pool elements only.
    EXPECT_EQ(host.elementCalls(m.select), c.changes);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Resize,
    ::testing::Combine(::testing::Values(ModeCase{0, Kind::Point, "selectPoint"},
                                         ModeCase{1, Kind::Polygon, "selectPolygon"},
                                         ModeCase{3, Kind::Edge, "selectEdge"}),
                       ::testing::Values(ResizeCase{"FourOfTen", {}, 4, firstMarks, 4},
                                         // Pool: the unselected 0, 4, 5, 6, 7, 8, 9; ranks 3 and 6 are drawn.
                                         ResizeCase{"GrowThreeToFive", {1, 2, 3}, 5, {1, 2, 3, 6, 9}, 2},
                                         // Pool: the selected 0, 2, 4, 5, 7, 9; ranks 0, 2, 3, 4 are drawn.
                                         ResizeCase{"ShrinkSixToTwo", {0, 2, 4, 5, 7, 9}, 2, {2, 9}, 4},
                                         ResizeCase{"ShrinkAllButOne", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 1, {5}, 9})),
    [](const auto &test) {
        return std::string(std::get<1>(test.param).name) + "Mode" + std::to_string(std::get<0>(test.param).mode);
    });

TEST(RandomGenerator, CarriesOnAcrossRunsAndRestartsOnALoad)
{
    auto module = loadModule();
    ASSERT_TRUE(module);
    sim::Host host(pointRow(10));
    host.setSelectionMode(0);

    resize(*module, host, {type(4), accept()});
    EXPECT_EQ(host.mesh().selected(Kind::Point), firstMarks);
    host.mesh().clearSelection(Kind::Point);
    resize(*module, host, {type(4), accept()});
    EXPECT_EQ(host.mesh().selected(Kind::Point), secondMarks);

    module.reset();  // unloads the module file
    module = loadModule();
    ASSERT_TRUE(module);
    host.mesh().clearSelection(Kind::Point);
    resize(*module, host, {type(4), accept()});
    EXPECT_EQ(host.mesh().selected(Kind::Point), firstMarks);
}

TEST(RandomEqualTarget, SaysUboAndLeavesTheGenerator)
{
    auto module = loadModule();
    ASSERT_TRUE(module);
    sim::Host host(pointRow(10, {1, 2, 3}));
    host.setSelectionMode(0);

    for (Script script : {Script{accept()}, Script{type(3), key(13)}}) {
        host.clearRecords();
        EXPECT_EQ(resize(*module, host, script), 0);
        EXPECT_EQ(host.mesh().selected(Kind::Point), (Indices{1, 2, 3}));
        ASSERT_EQ(host.messages().size(), 1u);
        EXPECT_EQ(host.messages()[0].kind, sim::MessageKind::Info);
        EXPECT_EQ(host.messages()[0].text, "Ubo?");
        EXPECT_EQ(host.messages()[0].detail, std::nullopt);
        EXPECT_EQ(traceOf(host, {"beginEdit"}).size(), 1u);
    }

    host.mesh().clearSelection(Kind::Point);
    resize(*module, host, {type(4), accept()});
    EXPECT_EQ(host.mesh().selected(Kind::Point), firstMarks);
}

TEST(RandomVolume, WarnsWithoutDialogOrSession)
{
    auto module = loadModule();
    ASSERT_TRUE(module);
    sim::Host host(tenOf(Kind::Polygon, {1}));
    host.setSelectionMode(2);
    EXPECT_EQ(resize(*module, host, {type(4), accept()}), 0);
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].kind, sim::MessageKind::Warning);
    EXPECT_EQ(host.messages()[0].text, "unsupport Volume");
    EXPECT_EQ(host.messages()[0].detail, std::nullopt);
    EXPECT_TRUE(host.dialogs().empty());
    EXPECT_TRUE(traceOf(host, {"beginEdit", "global LWPanelServices"}).empty());
    EXPECT_EQ(host.trace(), (std::vector<std::string>{"global Info Messages 2", "global LWM: State Query 3",
                                                      "selectionMode", "warning"}));
}

TEST(RandomServices, MissingMessagesOrStateQueryGivesTwo)
{
    auto module = loadModule();
    ASSERT_TRUE(module);
    for (const char *missing : {"Info Messages 2", "LWM: State Query 3"}) {
        sim::Host host(pointRow(10));
        host.setGlobalAvailable(missing, false);
        EXPECT_EQ(resize(*module, host, {type(4), accept()}), 2) << missing;
        // Both are asked for before either is tested.
        EXPECT_EQ(traceOf(host, {"global"}),
                  (std::vector<std::string>{"global Info Messages 2", "global LWM: State Query 3"}))
            << missing;
        EXPECT_TRUE(host.dialogs().empty());
    }
    sim::Host host(pointRow(10));
    host.setSelectionMode(0);
    host.failBeginEdit(1);
    EXPECT_EQ(resize(*module, host, {type(4), accept()}), 2);
    EXPECT_TRUE(host.dialogs().empty());
    EXPECT_EQ(host.trace(), (std::vector<std::string>{"global Info Messages 2", "global LWM: State Query 3",
                                                      "selectionMode", "beginEdit"}));
}

// A run that ends at the dialog, cancelled or with no panel to show, draws
// nothing: the next run makes the choices a first run makes.
TEST(RandomDialogEnds, CancelOrNoPanelLeavesTheGenerator)
{
    for (bool panels : {true, false}) {
        SCOPED_TRACE(panels ? "cancelled" : "no panel services");
        auto module = loadModule();
        ASSERT_TRUE(module);
        sim::Host host(pointRow(10, {1, 2, 3}));
        host.setSelectionMode(0);
        host.setGlobalAvailable("LWPanelServices", panels);
        if (panels) host.queueDialog({type(7), cancel()});
        EXPECT_EQ(runClean(*module, "RandomDeSel", host), 0);
        EXPECT_EQ(host.mesh().selected(Kind::Point), (Indices{1, 2, 3}));
        EXPECT_TRUE(host.messages().empty());

        host.setGlobalAvailable("LWPanelServices", true);
        host.mesh().clearSelection(Kind::Point);
        host.clearRecords();
        EXPECT_EQ(resize(*module, host, {type(4), accept()}), 0);
        EXPECT_EQ(host.mesh().selected(Kind::Point), firstMarks);
    }
}

struct ScanCase {
    int32_t mode;
    Kind kind;  // what the mode resizes
    int32_t major;
    const char *countingScan;
    const char *countSelected;
    const char *changeScan;
};
void PrintTo(const ScanCase &c, std::ostream *out) { *out << "mode " << c.mode << " major " << c.major; }

class RandomScans : public ::testing::TestWithParam<ScanCase> {};

TEST_P(RandomScans, CountByModeAndHostThenChangeWithTheClassicScan)
{
    const ScanCase &c = GetParam();
    auto module = loadModule();
    ASSERT_TRUE(module);
    sim::Host host(tenOf(c.kind, {}));
    host.setSelectionMode(c.mode);
    host.setProductWord(sim::Host::productWord(3000, c.major));

    EXPECT_EQ(resize(*module, host, {type(4), accept()}), 0);

    // The whole run: counting session, dialog with no session open, change session.
    EXPECT_EQ(host.trace(),
              (std::vector<std::string>{"global Info Messages 2", "global LWM: State Query 3", "selectionMode",
                                        "beginEdit", "global Product Info", c.countingScan, c.countSelected,
                                        "finishEdit(4)", "global LWPanelServices", "createPanel",
                                        "addPanelControl NumControl", "addPanelControl TextControl", "openPanel",
                                        "destroyPanel", "beginEdit", c.changeScan, "finishEdit(0)"}));
    EXPECT_EQ(host.mesh().selected(c.kind), firstMarks);
}

INSTANTIATE_TEST_SUITE_P(
    ModesAndHosts, RandomScans,
    ::testing::Values(ScanCase{0, Kind::Point, 9, "fastScanPoints(selected=0)", "countPoints(mode=1)", "scanPoints"},
                      ScanCase{0, Kind::Point, 8, "scanPoints", "countPoints(mode=1)", "scanPoints"},
                      ScanCase{1, Kind::Polygon, 9, "fastScanPolygons(selected=0)", "countPolygons(mode=1)",
                               "scanPolygons"},
                      ScanCase{1, Kind::Polygon, 8, "scanPolygons", "countPolygons(mode=1)", "scanPolygons"},
                      ScanCase{3, Kind::Edge, 9, "fastScanEdges(selected=0)", "countEdges(mode=1)", "scanEdges"},
                      ScanCase{3, Kind::Edge, 8, "fastScanEdges(selected=0)", "countEdges(mode=1)", "scanEdges"},
                      // A mode the host does not name resizes the edges.
                      ScanCase{5, Kind::Edge, 8, "fastScanEdges(selected=0)", "countEdges(mode=1)", "scanEdges"}));

// Targets past the ends of the pool, and at them where a clamp would not
// let them through. Past them nothing changes, nothing is shown, no second
// session opens and the generator stays (the next run's draw is a first
// run's); at them the whole pool changes.
struct EndCase {
    const char *name;
    uint32_t points;
    Indices selected;
    Step typed;
    Indices selectedAfter;
    size_t sessions;        // the counting session, and the change session when there is one
    Indices nextFourOfTen;  // what the run after it selects for 4 of 10 points
};
void PrintTo(const EndCase &c, std::ostream *out) { *out << c.name; }

class RandomEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(RandomEnds, ChangeTheWholePoolOrNothing)
{
    const EndCase &c = GetParam();
    auto module = loadModule();
    ASSERT_TRUE(module);
    sim::Host host(pointRow(c.points, c.selected));
    host.setSelectionMode(0);

    EXPECT_EQ(resize(*module, host, {c.typed, accept()}), 0);

    EXPECT_EQ(host.mesh().selected(Kind::Point), c.selectedAfter);
    EXPECT_TRUE(host.messages().empty());
    EXPECT_EQ(traceOf(host, {"beginEdit"}).size(), c.sessions);

    sim::Host next(pointRow(10));
    next.setSelectionMode(0);
    resize(*module, next, {type(4), accept()});
    EXPECT_EQ(next.mesh().selected(Kind::Point), c.nextFourOfTen);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, RandomEnds,
    ::testing::Values(
        EndCase{"EmptyModeClampsToMinusOne", 0, {}, type(3), {}, 1, firstMarks},
        EndCase{"EmptyModeUnclamped", 0, {}, typeSilently(2), {}, 1, firstMarks},
        EndCase{"AboveTotalUnclamped", 10, {1, 2, 3}, typeSilently(11), {1, 2, 3}, 1, firstMarks},
        EndCase{"BelowZeroUnclamped", 10, {1, 2, 3}, typeSilently(-1), {1, 2, 3}, 1, firstMarks},
        EndCase{"OnePointClampsToZero", 1, {0}, type(5), {}, 2, {0, 4, 8, 9}},
        EndCase{"SelectAllUnclamped", 10, {1, 2, 3}, typeSilently(10), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 2, {0, 2, 6, 7}},
        EndCase{"DeselectAllUnclamped", 10, {1, 2, 3}, typeSilently(0), {}, 2, secondMarks}),
    [](const auto &test) { return std::string(test.param.name); });

// Counts past what 16 bits hold, as large meshes have: 40,000 polygons,
// none selected, brought to 20,000 through the dialog.
TEST(RandomLarge, FortyThousandPolygonsAnsweredTwentyThousand)
{
    auto module = loadModule();
    ASSERT_TRUE(module);
    sim::Host host(polygonMesh(separateTriangles(40000)));
    host.setSelectionMode(1);

    EXPECT_EQ(resize(*module, host, {type(20000), accept()}), 0);

    ASSERT_EQ(host.dialogs().size(), 1u);
    ASSERT_EQ(host.dialogs()[0].controlLabels.size(), 2u);
    EXPECT_EQ(host.dialogs()[0].controlLabels[1], "(Max:    40000)");
    EXPECT_EQ(host.dialogs()[0].answered, 20000);
    EXPECT_EQ(host.mesh().selectedCount(Kind::Polygon), 20000u);
    EXPECT_EQ(host.elementCalls("selectPolygon"), 20000u);
}

// The fault twin: the mark array that cannot be had, the second session
// that does not open, and no block left behind on any path.
class RandomFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        faultAllocatorReset();
        module = loadModule(WEXTOOLS_FAULT_MODULE_PATH);
        ASSERT_TRUE(module);
    }
    void TearDown() override
    {
        faultAllocatorReset();
        EXPECT_EQ(faultAllocatorLiveBlocks(), 0);
    }
    std::unique_ptr<sim::Module> module;
};

TEST_F(RandomFaults, NoMarkArraySaysErrAndLeavesTheGenerator)
{
    sim::Host host(pointRow(10, {1, 2, 3}));
    host.setSelectionMode(0);
    faultAllocatorFailAfter(0);

    EXPECT_EQ(resize(*module, host, {type(5), accept()}), 0);

    EXPECT_EQ(host.mesh().selected(Kind::Point), (Indices{1, 2, 3}));
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].kind, sim::MessageKind::Error);
    EXPECT_EQ(host.messages()[0].text, "err");
    EXPECT_EQ(host.messages()[0].detail, std::nullopt);
    EXPECT_EQ(traceOf(host, {"beginEdit"}).size(), 1u);

    faultAllocatorReset();
    sim::Host fresh(pointRow(10));
    fresh.setSelectionMode(0);
    resize(*module, fresh, {type(4), accept()});
    EXPECT_EQ(fresh.mesh().selected(Kind::Point), firstMarks);
}

TEST_F(RandomFaults, NoSecondSessionChangesNothingAndGivesTwo)
{
    sim::Host host(pointRow(10, {1, 2, 3}));
    host.setSelectionMode(0);
    host.failBeginEdit(2);

    EXPECT_EQ(resize(*module, host, {type(5), accept()}), 2);

    EXPECT_EQ(host.mesh().selected(Kind::Point), (Indices{1, 2, 3}));
    EXPECT_TRUE(host.messages().empty());
    EXPECT_EQ(faultAllocatorLiveBlocks(), 0);
    EXPECT_EQ(traceOf(host, {"finishEdit"}), (std::vector<std::string>{"finishEdit(4)"}));
}

TEST_F(RandomFaults, EveryCompletedRunFreesItsMarks)
{
    sim::Host host(tenOf(Kind::Edge, {0, 2, 4, 5, 7, 9}));
    host.setSelectionMode(3);
    EXPECT_EQ(resize(*module, host, {type(2), accept()}), 0);
    EXPECT_EQ(host.mesh().selected(Kind::Edge), (Indices{2, 9}));
    EXPECT_EQ(faultAllocatorLiveBlocks(), 0);
}

// The host reports two selected points fewer than the change pass meets:
// the mark array covers the first four only, and the last two selected
// points, beyond it, are left as they are. On the fault twin the bytes past
// the array are not zero, so a pass that read on would deselect them.
TEST(RandomMarks, ChangePassNeverReadsPastTheMarks)
{
    for (const char *path : {WEXTOOLS_MODULE_PATH, WEXTOOLS_FAULT_MODULE_PATH}) {
        SCOPED_TRACE(path);
        auto module = loadModule(path);
        ASSERT_TRUE(module);
        sim::Host host(pointRow(10, {0, 2, 4, 5, 7, 9}));
        host.setSelectionMode(0);
        host.setCountSkew(Kind::Point, -2);

        // Reported 4 selected, target 2: pool 4, two changes, ranks 0 and 2.
        EXPECT_EQ(resize(*module, host, {type(2), accept()}), 0);

        EXPECT_EQ(host.mesh().selected(Kind::Point), (Indices{2, 5, 7, 9}));
    }
}

}  // namespace

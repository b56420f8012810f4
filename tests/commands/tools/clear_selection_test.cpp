// DeSelectsAll and DeSelectsCur through the loader and the simulated host.
#include "tests/support/sim_support.h"

namespace {

using namespace support;
using sim::Kind;

// A quad with everything selected: its points, the polygon and its edges.
sim::Mesh everythingSelected()
{
    sim::Mesh mesh = polygonMesh({{0, 1, 2, 3}}, {0});
    for (uint32_t i = 0; i < 4; ++i) {
        mesh.setSelected(Kind::Point, i, true);
        mesh.setSelected(Kind::Edge, i, true);
    }
    return mesh;
}

struct ClearCase {
    const char *command;
    int32_t mode;
    int32_t major;
    std::vector<std::string> lookedUp;  // host commands looked up, in order
    std::vector<std::string> executed;  // host commands run, in order, each with "CLEAR"
};
void PrintTo(const ClearCase &c, std::ostream *out) { *out << c.command << " mode " << c.mode << " major " << c.major; }

class ClearOrder : public ::testing::TestWithParam<ClearCase> {};

TEST_P(ClearOrder, ClearsTheKindsInOrderAndLooksUpFirst)
{
    const ClearCase &c = GetParam();
    auto module = loadModule();
    ASSERT_TRUE(module);
    sim::Host host(everythingSelected());
    host.setProductWord(sim::Host::productWord(3000, c.major));
    host.setSelectionMode(c.mode);

    EXPECT_EQ(runClean(*module, c.command, host), 0);

    EXPECT_EQ(journalNames(host), c.executed);
    for (const sim::JournalEntry &entry : host.journal())
        EXPECT_EQ(entry.args, (std::vector<std::optional<std::string>>{"CLEAR"})) << entry.name;

    // The state query first; then every command is looked up, in this order,
    // before the first one runs. DeSelectsAll reads the host version after
    // the point and polygon look-ups, to decide on the edge one; neither
    // command reads it in volume mode.
    std::vector<std::string> expected = {"global LWM: State Query 3", "selectionMode"};
    for (const std::string &name : c.lookedUp) {
        expected.push_back("lookupCommand " + name);
        if (name == "SEL_POLYGON" && std::string_view(c.command) == "DeSelectsAll")
            expected.push_back("global Product Info");
    }
    for (const std::string &name : c.executed) expected.push_back("executeCommand " + name);
    EXPECT_EQ(traceOf(host, {"global", "selectionMode", "lookupCommand", "executeCommand"}), expected);
    EXPECT_TRUE(traceOf(host, {"beginEdit"}).empty());
    EXPECT_TRUE(host.messages().empty());

    // What was cleared is gone; what was not is still there.
    auto cleared = [&](const char *name) {
        return std::find(c.executed.begin(), c.executed.end(), name) != c.executed.end();
    };
    EXPECT_EQ(host.mesh().selectedCount(Kind::Point) == 0, cleared("SEL_POINT"));
    EXPECT_EQ(host.mesh().selectedCount(Kind::Polygon) == 0, cleared("SEL_POLYGON"));
    EXPECT_EQ(host.mesh().selectedCount(Kind::Edge) == 0, cleared("SEL_EDGE"));
}

const std::string P = "SEL_POINT", G = "SEL_POLYGON", E = "SEL_EDGE";

INSTANTIATE_TEST_SUITE_P(DeSelectsAll, ClearOrder,
                         ::testing::Values(ClearCase{"DeSelectsAll", 0, 8, {P, G}, {G, P}},
                                           ClearCase{"DeSelectsAll", 0, 9, {P, G, E}, {E, G, P}},
                                           ClearCase{"DeSelectsAll", 1, 8, {P, G}, {P, G}},
                                           ClearCase{"DeSelectsAll", 1, 9, {P, G, E}, {E, P, G}},
                                           ClearCase{"DeSelectsAll", 2, 8, {}, {}},
                                           ClearCase{"DeSelectsAll", 2, 9, {}, {}},
                                           ClearCase{"DeSelectsAll", 3, 8, {P, G}, {P, G}},
                                           ClearCase{"DeSelectsAll", 3, 9, {P, G, E}, {P, G, E}},
                                           ClearCase{"DeSelectsAll", 7, 8, {P, G}, {P, G}},
                                           ClearCase{"DeSelectsAll", 7, 9, {P, G, E}, {P, G, E}}));

INSTANTIATE_TEST_SUITE_P(
    DeSelectsCur, ClearOrder,
    ::testing::Values(ClearCase{"DeSelectsCur", 0, 8, {P}, {P}}, ClearCase{"DeSelectsCur", 0, 9, {P}, {P}},
                      ClearCase{"DeSelectsCur", 1, 8, {G}, {G}}, ClearCase{"DeSelectsCur", 1, 9, {G}, {G}},
                      ClearCase{"DeSelectsCur", 2, 8, {}, {}}, ClearCase{"DeSelectsCur", 2, 9, {}, {}},
                      ClearCase{"DeSelectsCur", 3, 8, {E}, {E}}, ClearCase{"DeSelectsCur", 3, 9, {E}, {E}},
                      ClearCase{"DeSelectsCur", 4, 9, {}, {}}, ClearCase{"DeSelectsCur", -1, 9, {}, {}}));

TEST(ClearSelection, ReadsTheHostVersionOnlyToClearAll)
{
    auto module = loadModule();
    ASSERT_TRUE(module);
    for (const char *command : {"DeSelectsAll", "DeSelectsCur"}) {
        sim::Host host(everythingSelected());
        host.setSelectionMode(1);
        runClean(*module, command, host);
        bool readsVersion = !traceOf(host, {"global Product Info"}).empty();
        EXPECT_EQ(readsVersion, std::string_view(command) == "DeSelectsAll") << command;
    }
}

TEST(ClearSelection, WithoutStateQueryGivesTwoAndClearsNothing)
{
    auto module = loadModule();
    ASSERT_TRUE(module);
    for (const char *command : {"DeSelectsAll", "DeSelectsCur"}) {
        sim::Host host(everythingSelected());
        host.setGlobalAvailable("LWM: State Query 3", false);
        EXPECT_EQ(runClean(*module, command, host), 2) << command;
        EXPECT_TRUE(host.journal().empty()) << command;
        EXPECT_TRUE(traceOf(host, {"lookupCommand"}).empty()) << command;
        EXPECT_EQ(host.mesh().selectedCount(Kind::Point), 4u) << command;
    }
}

TEST(ClearSelection, AbsentProductInfoCountsAsOldHost)
{
    auto module = loadModule();
    ASSERT_TRUE(module);
    sim::Host host(everythingSelected());
    host.setProductWord(std::nullopt);
    host.setSelectionMode(0);
    EXPECT_EQ(runClean(*module, "DeSelectsAll", host), 0);
    EXPECT_EQ(journalNames(host), (std::vector<std::string>{"SEL_POLYGON", "SEL_POINT"}));
}

}  // namespace

// Only bits 20-23 of the product word are the major version: the bits
// around them (product code, build, whatever lies above) do not count.
TEST(ClearSelection, MajorVersionIsBitsTwentyToTwentyThree)
{
    struct WordCase {
        uintptr_t word;
        bool clearsEdges;
    };
    const WordCase cases[] = {
        {0x0, false},
        {0x00800000, false},              // major 8
        {0x00900000, true},               // major 9
        {0x0F8FFFFF, false},              // major 8 under a full build and product code, bits above set
        {~uintptr_t{0x00700000}, false},  // major 8, every other bit of the word set
        {0x000FFFFF, false},              // major 0, everything below set
        {0xFF9F0000, true},               // major 9, bits above set
    };
    auto module = loadModule();
    ASSERT_TRUE(module);
    for (const WordCase &c : cases) {
        SCOPED_TRACE(c.word);
        sim::Host host(everythingSelected());
        host.setProductWord(c.word);
        host.setSelectionMode(0);
        EXPECT_EQ(runClean(*module, "DeSelectsAll", host), 0);
        std::vector<std::string> expected = {"SEL_POLYGON", "SEL_POINT"};
        if (c.clearsEdges) expected.insert(expected.begin(), "SEL_EDGE");
        EXPECT_EQ(journalNames(host), expected);
    }
}

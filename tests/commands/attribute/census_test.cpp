// The selection census as the attribute commands run it: which scans count,
// when the session is discarded at once, and when the command goes on.
#include "tests/commands/attribute/scene.h"

namespace {

using scene::Polygon;
using scene::surface;

struct CensusCase {
    const char *what;
    int32_t build;
    std::vector<Polygon> polygons;
    std::vector<std::string> trace;  // the host calls, executions left out
};

const std::vector<Polygon> allSelected = {surface("A", true), surface("B", true)};
const std::vector<Polygon> noneSelected = {surface("A"), surface("B")};
const std::vector<Polygon> someSelected = {surface("A", true), surface("B")};

TEST(SelectionCensus, StopsWhenNothingCanGrowOnClassicAndFastScans)
{
    const CensusCase cases[] = {
        {"no polygons",
         997,
         {},
         {"global Product Info", "beginEdit", "scanPolygons", "countPolygons(mode=1)", "finishEdit(4)"}},
        {"no polygons",
         998,
         {},
         {"global Product Info", "beginEdit", "fastScanPolygons(selected=0)", "countPolygons(mode=1)",
          "finishEdit(4)"}},
        {"all selected",
         997,
         allSelected,
         {"global Product Info", "beginEdit", "scanPolygons", "countPolygons(mode=1)", "finishEdit(4)"}},
        {"all selected",
         998,
         allSelected,
         {"global Product Info", "beginEdit", "fastScanPolygons(selected=0)", "countPolygons(mode=1)",
          "finishEdit(4)"}},
        {"none selected",
         997,
         noneSelected,
         {"global Product Info", "beginEdit", "scanPolygons", "countPolygons(mode=1)", "scanPolygons", "finishEdit(4)",
          "lookupCommand SEL_POLYGON"}},
        {"none selected",
         998,
         noneSelected,
         {"global Product Info", "beginEdit", "fastScanPolygons(selected=0)", "countPolygons(mode=1)",
          "fastScanPolygons(selected=1)", "finishEdit(4)", "lookupCommand SEL_POLYGON"}},
        {"some selected",
         997,
         someSelected,
         {"global Product Info", "beginEdit", "scanPolygons", "countPolygons(mode=1)", "scanPolygons", "finishEdit(4)",
          "lookupCommand SEL_POLYGON"}},
        {"some selected",
         998,
         someSelected,
         {"global Product Info", "beginEdit", "fastScanPolygons(selected=0)", "countPolygons(mode=1)",
          "fastScanPolygons(selected=1)", "finishEdit(4)", "lookupCommand SEL_POLYGON"}},
    };
    for (const CensusCase &c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", build " + std::to_string(c.build));
        auto host = scene::hostOf(c.polygons, c.build);
        EXPECT_EQ(support::runClean("TrovaSurf", *host), 0);
        std::vector<std::string> trace = host->trace();
        trace.erase(std::remove_if(trace.begin(), trace.end(),
                                   [](const std::string &call) { return call.rfind("executeCommand", 0) == 0; }),
                    trace.end());
        EXPECT_EQ(trace, c.trace);
    }
}

TEST(SelectionCensus, NoEditSessionGivesTwoAndTouchesNothing)
{
    for (const char *command : {"TrovaSurf", "TrovaPart", "TrovaColor"}) {
        auto host = scene::hostOf({scene::color("Blue", true), scene::color("Blue")}, 998);
        host->failBeginEdit(1);
        EXPECT_EQ(support::runClean(command, *host), 2) << command;
        EXPECT_EQ(host->trace(), (std::vector<std::string>{"global Product Info", "beginEdit"})) << command;
        EXPECT_TRUE(host->journal().empty()) << command;
        EXPECT_EQ(host->mesh().selected(sim::Kind::Polygon), std::vector<uint32_t>{0}) << command;
    }
}

// Only bits 4-15 of the product word are the build number; the bits around
// it (product code, the free nibble, major version and above) do not count.
TEST(SelectionCensus, BuildIsBitsFourToFifteen)
{
    struct WordCase {
        uintptr_t word;
        bool fast;
    };
    const WordCase cases[] = {
        {0x3E50, false},                           // build 997
        {0x3E60, true},                            // build 998
        {0x3E5F | 0xFFF00000u | 0xF0000u, false},  // build 997, every bit outside set
        {~uintptr_t{0xFFF0} | 0x3E50, false},      // the same, up to the top of the word
        {0x000F000F, false},                       // build 0
        {0xFFFF3E6F, true},                        // build 998 with noise around it
    };
    for (const WordCase &c : cases) {
        SCOPED_TRACE(c.word);
        sim::Host host(scene::meshOf({surface("A", true), surface("B")}));
        host.setProductWord(c.word);
        EXPECT_EQ(support::runClean("TrovaSurf", host), 0);
        ASSERT_GE(host.trace().size(), 3u);
        EXPECT_EQ(host.trace()[2], c.fast ? scene::fastScan(0) : "scanPolygons");  // the census's count
    }
}

// A host that gives no product word is the oldest host: classic scans, and
// names handed over as they are.
TEST(SelectionCensus, NoProductInfoTakesThePathsOfTheOldestHosts)
{
    struct CommandCase {
        const char *command;
        size_t classicScans;  // scanPolygons calls: the census's count and the command's own
    };
    const CommandCase cases[] = {{"TrovaSurf", 2}, {"TrovaPart", 2}, {"TrovaColor", 3}};
    for (const auto &[command, classicScans] : cases) {
        SCOPED_TRACE(command);
        const std::string cafe = "Caf\xC3\xA9";
        sim::Host host(scene::meshOf({{cafe, cafe, "Blue", true}, {cafe, cafe, "Blue", false}}));
        host.setProductWord(std::nullopt);
        EXPECT_EQ(support::runClean(command, host), 0);
        ASSERT_GE(host.trace().size(), 3u);
        EXPECT_EQ(host.trace()[2], "scanPolygons");
        EXPECT_EQ(support::traceCount(host, "scanPolygons"), classicScans);
        for (const sim::JournalEntry &entry : host.journal()) {
            ASSERT_EQ(entry.args.size(), 3u);
            EXPECT_EQ(entry.args[2], scene::Text(cafe));
        }
        EXPECT_EQ(host.mesh().selected(sim::Kind::Polygon), (std::vector<uint32_t>{0, 1}));
    }
}

}  // namespace

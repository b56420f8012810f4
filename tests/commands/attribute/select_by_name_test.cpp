// TrovaSurf and TrovaPart end to end: the host commands they issue, the
// selection that results, and how they keep to one discarded session.
#include "tests/commands/attribute/scene.h"

#include "tests/support/fault_allocator.h"

namespace {

using scene::part;
using scene::Polygon;
using scene::surface;
using scene::Text;

const std::string longName(1100, 'w');  // more than the conversion's buffers hold

struct NameCase {
    const char *what;
    const char *command;
    std::vector<int32_t> builds;
    std::vector<Polygon> polygons;
    std::vector<Text> issued;        // name arguments of the commands, in order; nullopt: absent
    std::vector<uint32_t> selected;  // polygons selected afterwards
};

// 40,001 polygons of surface A, all selected but the last; the last
// selected one and the unselected one are of surface Z. More than a 16-bit
// count holds, as a large mesh has.
std::vector<Polygon> fortyThousandSelected()
{
    std::vector<Polygon> polygons(40001, surface("A", true));
    polygons[39999] = surface("Z", true);
    polygons[40000] = surface("Z");
    return polygons;
}

std::vector<uint32_t> firstPolygons(uint32_t count)
{
    std::vector<uint32_t> indices(count);
    for (uint32_t i = 0; i < count; ++i) indices[i] = i;
    return indices;
}

const char *testWord(const std::string &command) { return command == "TrovaSurf" ? "SURFACE" : "PART"; }

void expectOneDiscardedSessionBeforeCommands(const sim::Host &host)
{
    const std::vector<std::string> &trace = host.trace();
    EXPECT_EQ(support::traceCount(host, "beginEdit"), 1u);
    EXPECT_EQ(support::traceCount(host, "finishEdit(4)"), 1u);
    EXPECT_EQ(support::traceCount(host, "lookupCommand SEL_POLYGON"), 1u);
    auto finish = std::find(trace.begin(), trace.end(), "finishEdit(4)");
    auto lookup = std::find(trace.begin(), trace.end(), "lookupCommand SEL_POLYGON");
    EXPECT_LT(finish - trace.begin(), lookup - trace.begin()) << "a host command ran inside the session";
}

// How each build the cases run on collects, written out: the scan and how
// often it runs (the classic one also counts), and whether surface names
// come with the scan's records.
struct CollectingOfBuild {
    int32_t build;
    const char *scan;
    size_t scans;
    bool surfaceFromScan;
};
const CollectingOfBuild collectingByBuild[] = {
    {997, "scanPolygons", 2, true},
    {998, "fastScanPolygons(selected=1)", 1, false},
    {2285, "fastScanPolygons(selected=1)", 1, false},
    {2286, "fastScanPolygons(selected=1)", 1, false},
};

const CollectingOfBuild &collectingOf(int32_t build)
{
    for (const CollectingOfBuild &row : collectingByBuild)
        if (row.build == build) return row;
    ADD_FAILURE() << "no row for build " << build;
    return collectingByBuild[0];
}

TEST(SelectByName, OneCommandPerDistinctNameInByteOrder)
{
    const NameCase cases[] = {
        {"surfaces B, A, B",
         "TrovaSurf",
         {997, 998},
         {surface("B", true), surface("A", true), surface("B", true), surface("C"), surface("A"), surface("B")},
         {"A", "B"},
         {0, 1, 2, 4, 5}},
        {"one surface on many polygons",
         "TrovaSurf",
         {997, 998},
         {surface("Skin", true), surface("Skin", true), surface("Skin", true), surface("Eye"), surface("Skin")},
         {"Skin"},
         {0, 1, 2, 4}},
        {"case stays distinct",
         "TrovaSurf",
         {998},
         {surface("metal", true), surface("Metal", true), surface("METAL"), surface("metal")},
         {"Metal", "metal"},
         {0, 1, 3}},
        {"a selected polygon without a surface adds nothing",
         "TrovaSurf",
         {997, 998},
         {surface(std::nullopt, true), surface("B", true), surface("A", true), surface(std::nullopt), surface("A")},
         {"A", "B"},
         {0, 1, 2, 4}},
        {"none selected", "TrovaSurf", {997, 998}, {surface("A"), surface("B")}, {}, {}},
        {"40,000 of 40,001 selected",
         "TrovaSurf",
         {997, 998},
         fortyThousandSelected(),
         {"A", "Z"},
         firstPolygons(40001)},
        {"parts, every selected one named",
         "TrovaPart",
         {997, 998},
         {part("Wheel", true), part("Door", true), part("Wheel"), part(std::nullopt), part("Roof")},
         {"Door", "Wheel"},
         {0, 1, 2}},
        {"parts, a selected one without a name: the absent name comes last",
         "TrovaPart",
         {997, 998},
         {part("Wheel", true), part(std::nullopt, true), part("Door", true), part(std::nullopt), part("Roof")},
         {"Door", "Wheel", std::nullopt},
         {0, 1, 2, 3}},
        {"parts, no selected one named",
         "TrovaPart",
         {997, 998},
         {part(std::nullopt, true), part(std::nullopt), part("Roof")},
         {std::nullopt},
         {0, 1}},
        {"parts, none selected", "TrovaPart", {997, 998}, {part("Wheel"), part(std::nullopt)}, {}, {}},
        {"a name is passed as it is up to build 2285",
         "TrovaSurf",
         {2285},
         {surface("Caf\xC3\xA9", true), surface("Caf\xC3\xA9"), surface("Cafe")},
         {"Caf\xC3\xA9"},
         {0, 1}},
        {"a name reaches hosts above build 2285 in the ANSI code page",
         "TrovaSurf",
         {2286},
         {surface("Caf\xC3\xA9", true), surface("Caf\xC3\xA9"), surface("Cafe")},
         {"Caf\xE9"},
         {0, 1}},
        {"a part name is converted too",
         "TrovaPart",
         {2286},
         {part("Gr\xC3\xBC"
               "n",
               true),
          part("Gr\xC3\xBC"
               "n"),
          part(std::nullopt)},
         {"Gr\xFC"
          "n"},
         {0, 1}},
        {"a name too long to convert issues nothing",
         "TrovaSurf",
         {2286},
         {surface(longName, true), surface("A", true), surface(longName), surface("B"), surface("")},
         {"A"},
         {0, 1}},
        {"an empty name is a name, converted or not",
         "TrovaSurf",
         {2285, 2286},
         {surface("", true), surface("A"), surface("")},
         {""},
         {0, 2}},
        {"a long name unconverted goes as it is",
         "TrovaSurf",
         {2285},
         {surface(longName, true), surface("A", true), surface(longName), surface("B"), surface("")},
         {"A", longName},
         {0, 1, 2}},
    };
    for (const NameCase &c : cases) {
        for (int32_t build : c.builds) {
            SCOPED_TRACE(std::string(c.command) + ", " + c.what + ", build " + std::to_string(build));
            auto host = scene::hostOf(c.polygons, build);
            EXPECT_EQ(support::runClean(c.command, *host), 0);
            EXPECT_EQ(scene::nameSelections(*host, testWord(c.command)), c.issued);
            EXPECT_EQ(host->mesh().selected(sim::Kind::Polygon), c.selected);
            expectOneDiscardedSessionBeforeCommands(*host);
            const CollectingOfBuild &collecting = collectingOf(build);
            EXPECT_EQ(support::traceCount(*host, collecting.scan), collecting.scans);
            // The classic surface collector takes the name the scan hands over;
            // every other collector asks for the tag, once per selected polygon.
            size_t selectedBefore = static_cast<size_t>(
                std::count_if(c.polygons.begin(), c.polygons.end(), [](const Polygon &p) { return p.selected; }));
            bool fromScan = std::string_view(c.command) == "TrovaSurf" && collecting.surfaceFromScan;
            EXPECT_EQ(host->elementCalls("polygonTag"), fromScan ? 0u : selectedBefore);
        }
    }
}

TEST(SelectByName, NothingToDoIssuesNothing)
{
    const std::vector<Polygon> scenes[] = {{}, {surface("A", true), surface("B", true)}};
    for (const std::vector<Polygon> &polygons : scenes) {
        for (const char *command : {"TrovaSurf", "TrovaPart"}) {
            auto host = scene::hostOf(polygons, 998);
            EXPECT_EQ(support::runClean(command, *host), 0) << command;
            EXPECT_TRUE(host->journal().empty()) << command;
            EXPECT_EQ(support::traceCount(*host, "lookupCommand SEL_POLYGON"), 0u) << command;
            EXPECT_EQ(support::traceCount(*host, "finishEdit(4)"), 1u) << command;
        }
    }
}

// The host's count of selected polygons sizes the name set; its scan may
// visit more or fewer. The set never takes more than it has room for, and
// what it took ends where the scan stopped.
TEST(SelectByName, HostCountingOtherThanItsScanVisits)
{
    struct SkewCase {
        const char *command;
        int32_t skew;
        std::vector<Text> issued;
    };
    const SkewCase cases[] = {
        {"TrovaSurf", +1, {"A", "B", "C"}},
        {"TrovaSurf", +3, {"A", "B", "C"}},
        {"TrovaSurf", +4, {}},               // seven of seven reported: the census stops
        {"TrovaSurf", +5, {"A", "B", "C"}},  // eight of seven is not "all": the census goes on
        {"TrovaSurf", -1, {"A", "B"}},       // room for two: the last selected polygon's name is not taken
        {"TrovaSurf", -3, {}},
        {"TrovaPart", -1, {"A", "B"}},
        // TrovaPart learns of selected polygons without a part name from the
        // names falling short of the count: a count too high reads as one.
        {"TrovaPart", +1, {"A", "B", "C", std::nullopt}},
    };
    const std::vector<Polygon> polygons = {{"B", "B", std::nullopt, true},  {"A", "A", std::nullopt, true},
                                           {"C", "C", std::nullopt, true},  {"D", "D", std::nullopt, false},
                                           {"E", "E", std::nullopt, false}, {"F", "F", std::nullopt, false},
                                           {"G", "G", std::nullopt, false}};
    for (const SkewCase &c : cases) {
        for (int32_t build : {997, 998}) {
            SCOPED_TRACE(std::string(c.command) + ", skew " + std::to_string(c.skew) + ", build " +
                         std::to_string(build));
            auto host = scene::hostOf(polygons, build);
            host->setCountSkew(sim::Kind::Polygon, c.skew);
            EXPECT_EQ(support::runClean(support::wextoolsFaultTwin(), c.command, *host), 0);
            EXPECT_EQ(scene::nameSelections(*host, testWord(c.command)), c.issued);
            EXPECT_EQ(faultAllocatorLiveBlocks(), 0);
        }
    }
}

TEST(SelectByName, AllocationFailureDiscardsTheSession)
{
    for (const char *command : {"TrovaSurf", "TrovaPart"}) {
        auto host = scene::hostOf({part("Wheel", true), part("Door")}, 998);
        faultAllocatorFailAfter(0);
        EXPECT_EQ(support::runClean(support::wextoolsFaultTwin(), command, *host), 0) << command;
        EXPECT_GT(faultAllocatorRequests(), 0) << command;
        faultAllocatorReset();
        EXPECT_EQ(faultAllocatorLiveBlocks(), 0) << command;
        EXPECT_TRUE(host->journal().empty()) << command;
        EXPECT_EQ(host->trace(), (std::vector<std::string>{"global Product Info", "beginEdit", scene::fastScan(0),
                                                           "countPolygons(mode=1)", "finishEdit(4)"}))
            << command;
        EXPECT_EQ(host->mesh().selected(sim::Kind::Polygon), std::vector<uint32_t>{0}) << command;
    }
}

TEST(SelectByName, EveryRunFreesItsNameSet)
{
    for (const char *command : {"TrovaSurf", "TrovaPart"}) {
        auto host = scene::hostOf({part("Wheel", true), part(std::nullopt, true), part("Door")}, 2286);
        faultAllocatorReset();
        EXPECT_EQ(support::runClean(support::wextoolsFaultTwin(), command, *host), 0) << command;
        EXPECT_EQ(faultAllocatorRequests(), 1) << command;
        EXPECT_EQ(faultAllocatorLiveBlocks(), 0) << command;
        faultAllocatorReset();
    }
}

}  // namespace

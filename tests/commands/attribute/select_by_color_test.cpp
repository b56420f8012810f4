// TrovaColor end to end: which polygons a selection's sketch colours bring
// in, on classic and fast scans alike, inside one kept session.
#include "tests/commands/attribute/scene.h"

namespace {

using scene::color;
using scene::Polygon;

const char *const allColors[] = {"Black", "DkBlue", "DkGreen", "DkRed",   "Purple", "Brown", "Gray",
                                 "Blue",  "Green",  "Red",     "Magenta", "Orange", "White"};

std::vector<Polygon> everyColorTwice()
{
    std::vector<Polygon> polygons;
    for (const char *name : allColors) polygons.push_back(color(name, true));
    for (const char *name : allColors) polygons.push_back(color(name));
    polygons.push_back(color("Pink"));
    return polygons;
}

// More selected polygons of known colours than there are colours: each
// colour is collected once, so the thirteen slots always suffice.
std::vector<Polygon> manySelectedOfFewColors()
{
    std::vector<Polygon> polygons;
    for (int i = 0; i < 20; ++i) polygons.push_back(color(i % 2 == 0 ? "Blue" : "White", true));
    polygons.push_back(color("Blue"));
    polygons.push_back(color("Black"));
    polygons.push_back(color("White"));
    return polygons;
}

struct ColorCase {
    const char *what;
    std::vector<Polygon> polygons;
    std::vector<uint32_t> selected;  // polygons selected afterwards
};

// What the two kinds of host do, written out: build 997 runs the classic
// scans; build 998 the fast ones, reading the selection through polygonFlags.
struct PassesOfBuild {
    int32_t build;
    std::vector<std::string> trace;
    bool readsFlags;
};
const PassesOfBuild passesByBuild[] = {
    {997,
     {"global Product Info", "beginEdit", "scanPolygons", "countPolygons(mode=1)", "scanPolygons", "scanPolygons",
      "finishEdit(0)"},
     false},
    {998,
     {"global Product Info", "beginEdit", "fastScanPolygons(selected=0)", "countPolygons(mode=1)",
      "fastScanPolygons(selected=1)", "fastScanPolygons(selected=0)", "finishEdit(0)"},
     true},
};

TEST(SelectByColor, GrowsBySharedSketchColor)
{
    const ColorCase cases[] = {
        {"none selected", {color("Blue"), color(std::nullopt)}, {}},
        {"selected ones untagged: every untagged polygon",
         {color(std::nullopt, true), color(std::nullopt), color("Blue"), color(std::nullopt)},
         {0, 1, 3}},
        {"untagged and a green: every untagged and every green-beginning text",
         {color(std::nullopt, true), color("Green", true), color("Greenish"), color("Gray"), color(std::nullopt),
          color("Gree"), color("Blue")},
         {0, 1, 2, 4, 5}},
        {"exactly Red matches only exactly Red",
         {color("Red", true), color("Red"), color("Reddish"), color("Red "), color("Re")},
         {0, 1}},
        {"a text beginning with Red and going on is no colour",
         {color("Reddish", true), color("Reddish"), color("Red")},
         {0}},
        {"empty, short and unknown texts add nothing",
         {color("", true), color("Re", true), color("Pink", true), color(""), color("Re"), color("Pink"),
          color(std::nullopt)},
         {0, 1, 2}},
        {"one colour on several selected polygons",
         {color("Blue", true), color("Blue", true), color("Black", true), color("Blue"), color("Black"),
          color("Brown")},
         {0, 1, 2, 3, 4}},
        {"a tagged selection leaves untagged polygons alone",
         {color("Orange", true), color(std::nullopt), color("Orangey")},
         {0, 2}},
        // White's bit is the last colour's, right below the no-colour bit.
        {"White selected leaves untagged polygons alone",
         {color("White", true), color(std::nullopt), color("White")},
         {0, 2}},
        {"an untagged polygon selected before White: both colours",
         {color(std::nullopt, true), color("White", true), color("White"), color(std::nullopt), color("Black")},
         {0, 1, 2, 3}},
        {"twenty selected of two colours", manySelectedOfFewColors(), {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                                       11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22}},
        {"all thirteen colours", everyColorTwice(), {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                                     13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}},
    };
    for (const ColorCase &c : cases) {
        for (const PassesOfBuild &passes : passesByBuild) {
            SCOPED_TRACE(std::string(c.what) + ", build " + std::to_string(passes.build));
            auto host = scene::hostOf(c.polygons, passes.build);
            EXPECT_EQ(support::runClean("TrovaColor", *host), 0);
            EXPECT_EQ(host->mesh().selected(sim::Kind::Polygon), c.selected);
            EXPECT_TRUE(host->journal().empty());
            // Each polygon's colour is read once, in the pass it belongs to; only
            // polygons not yet selected are selected; polygonFlags serves the
            // fast selecting pass alone.
            size_t before = static_cast<size_t>(
                std::count_if(c.polygons.begin(), c.polygons.end(), [](const Polygon &p) { return p.selected; }));
            EXPECT_EQ(host->elementCalls("polygonTag"), c.polygons.size());
            EXPECT_EQ(host->elementCalls("selectPolygon"), c.selected.size() - before);
            EXPECT_EQ(host->elementCalls("polygonFlags"), passes.readsFlags ? c.polygons.size() : 0u);
            EXPECT_EQ(host->trace(), passes.trace);
        }
    }
}

TEST(SelectByColor, NothingToDoRunsNoPass)
{
    const std::vector<Polygon> scenes[] = {{}, {color("Blue", true), color(std::nullopt, true)}};
    for (const std::vector<Polygon> &polygons : scenes) {
        for (int32_t build : {997, 998}) {
            auto host = scene::hostOf(polygons, build);
            EXPECT_EQ(support::runClean("TrovaColor", *host), 0);
            EXPECT_EQ(support::traceCount(*host, "finishEdit(4)"), 1u);
            EXPECT_EQ(support::traceCount(*host, "finishEdit(0)"), 0u);
            EXPECT_EQ(host->elementCalls("polygonTag"), 0u);
            EXPECT_EQ(host->mesh().selectedCount(sim::Kind::Polygon), polygons.size());
        }
    }
}

}  // namespace

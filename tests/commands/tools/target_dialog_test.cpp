// The target-count dialog, as RandomDeSel shows it through the simulated
// host's panels and its scripted user.
#include "platform/platform.h"
#include "tests/support/sim_support.h"

namespace {

using namespace support;
using sim::Kind;

// A quad: four points, one polygon, four edges, nothing selected.
sim::Mesh quad() { return polygonMesh({{0, 1, 2, 3}}); }

// Runs RandomDeSel once with the user's script; the one dialog it showed.
sim::DialogRecord showDialog(sim::Host &host, Script script, int32_t expectedResult = 0)
{
    auto module = loadModule();
    EXPECT_TRUE(module);
    if (!module) return {};
    host.queueDialog(std::move(script));
    EXPECT_EQ(runClean(*module, "RandomDeSel", host), expectedResult);
    EXPECT_EQ(host.dialogs().size(), 1u);
    return host.dialogs().empty() ? sim::DialogRecord{} : host.dialogs().back();
}

struct TitleCase {
    int32_t mode;
    const char *title;
};
void PrintTo(const TitleCase &c, std::ostream *out) { *out << "mode " << c.mode; }

class DialogTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(DialogTitle, NamesTheModeAndHoldsTheTwoControls)
{
    sim::Host host(quad());
    host.setSelectionMode(GetParam().mode);
    sim::DialogRecord dialog = showDialog(host, {cancel()});
    EXPECT_EQ(dialog.title, GetParam().title);
    EXPECT_EQ(dialog.controlTypes, (std::vector<std::string>{"NumControl", "TextControl"}));
    ASSERT_EQ(dialog.controlLabels.size(), 2u);
    EXPECT_EQ(dialog.controlLabels[0], "Changing to");
    EXPECT_EQ(dialog.width, 220);
    EXPECT_EQ(dialog.height, 65);
}

INSTANTIATE_TEST_SUITE_P(Modes, DialogTitle,
                         ::testing::Values(TitleCase{0, "Random Point"}, TitleCase{1, "Random Polygon"},
                                           TitleCase{3, "Random Edge"}));

struct LabelCase {
    uint32_t total;
    uint32_t selected;
    const char *label;
};
void PrintTo(const LabelCase &c, std::ostream *out) { *out << "total " << c.total; }

class DialogLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(DialogLabel, ShowsTheTotalAndStartsAtTheSelectedCount)
{
    const LabelCase &c = GetParam();
    std::vector<uint32_t> selected(c.selected);
    for (uint32_t i = 0; i < c.selected; ++i) selected[i] = i;
    sim::Host host(pointRow(c.total, selected));
    host.setSelectionMode(0);
    sim::DialogRecord dialog = showDialog(host, {cancel()});
    ASSERT_EQ(dialog.controlLabels.size(), 2u);
    EXPECT_EQ(dialog.controlLabels[1], c.label);
    EXPECT_EQ(dialog.initial, static_cast<int32_t>(c.selected));
}

INSTANTIATE_TEST_SUITE_P(Totals, DialogLabel,
                         ::testing::Values(LabelCase{305, 7, "(Max:      305)"}, LabelCase{0, 0, "(Max:        0)"},
                                           LabelCase{12, 12, "(Max:       12)"}));

struct ClampCase {
    uint32_t total;
    Step typed;
    int32_t answered;
};
void PrintTo(const ClampCase &c, std::ostream *out) { *out << "total " << c.total << " typed " << c.typed.value; }

class DialogClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(DialogClamp, KeepsAnEditedValueWithinOneAndTotalLessOne)
{
    const ClampCase &c = GetParam();
    sim::Host host(pointRow(c.total));
    host.setSelectionMode(0);
    sim::DialogRecord dialog = showDialog(host, {c.typed, cancel()});
    EXPECT_EQ(dialog.answered, c.answered);
    EXPECT_FALSE(dialog.accepted);
    EXPECT_EQ(host.mesh().selectedCount(Kind::Point), 0u);
    EXPECT_TRUE(host.messages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Totals, DialogClamp,
    ::testing::Values(ClampCase{10, type(-5), 1}, ClampCase{10, type(0), 1}, ClampCase{10, type(1), 1},
                      ClampCase{10, type(5), 5}, ClampCase{10, type(9), 9}, ClampCase{10, type(10), 9},
                      ClampCase{10, type(1000), 9}, ClampCase{1, type(5), 0}, ClampCase{1, type(-5), 0},
                      ClampCase{0, type(5), -1}, ClampCase{0, type(0), -1}, ClampCase{40000, type(45000), 39999},
                      // Without the event nothing clamps the value.
                      ClampCase{10, typeSilently(1000), 1000}, ClampCase{10, typeSilently(-5), -5}));

struct KeyCase {
    const char *name;
    int32_t key;
    bool closes;  // the key alone ends the dialog, accepted
    int handled;  // what the key handler answers
};
void PrintTo(const KeyCase &c, std::ostream *out) { *out << c.name; }

class DialogKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DialogKeys, EnterAndLetterDCloseTabIsHandledOthersAreNot)
{
    const KeyCase &c = GetParam();
    sim::Host host(pointRow(10, {0, 1, 2}));
    host.setSelectionMode(0);
    // A key that does not close leaves the dialog to the cancel that follows.
    sim::DialogRecord dialog = showDialog(host, {type(5), key(c.key), cancel()});
    EXPECT_EQ(dialog.accepted, c.closes);
    EXPECT_EQ(host.mesh().selectedCount(Kind::Point), c.closes ? 5u : 3u);
    const std::vector<std::string> &events = dialog.events;
    auto answer = std::find(events.begin(), events.end(),
                            "call keyHandler " + std::to_string(c.key) + " = " + std::to_string(c.handled));
    EXPECT_NE(answer, events.end());
    bool tabReset = std::find(events.begin(), events.end(), "control 0 tab 0") != events.end();
    EXPECT_EQ(tabReset, c.key == 9);
}

INSTANTIATE_TEST_SUITE_P(Keys, DialogKeys,
                         ::testing::Values(KeyCase{"Enter", 13, true, 1}, KeyCase{"LetterD", 100, true, 1},
                                           KeyCase{"CapitalD", 68, false, 0}, KeyCase{"Tab", 9, false, 1},
                                           KeyCase{"Escape", 27, false, 0}),
                         [](const ::testing::TestParamInfo<KeyCase> &test) { return std::string(test.param.name); });

struct PlacementCase {
    int32_t width, height;
    int32_t x, y;
};
void PrintTo(const PlacementCase &c, std::ostream *out) { *out << c.width << "x" << c.height; }

class DialogPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(DialogPlacement, CentresFromTheDesktopSize)
{
#ifdef _WIN32
    GTEST_SKIP() << "the desktop is the system's own here; tests/platform places the dialog from its size";
#endif
    const PlacementCase &c = GetParam();
    sim::Host host(quad());
    host.setSelectionMode(0);
    host.setDesktopSize(c.width, c.height);
    sim::DialogRecord dialog = showDialog(host, {cancel()});
    EXPECT_EQ(dialog.x, c.x);
    EXPECT_EQ(dialog.y, c.y);
}

INSTANTIATE_TEST_SUITE_P(Desktops, DialogPlacement,
                         ::testing::Values(PlacementCase{800, 600, 240, 175}, PlacementCase{301, 600, -10, 175},
                                           PlacementCase{801, 601, 240, 175}, PlacementCase{0, 0, -160, -125}));

// What the dialog sets up, in order, before and while the user answers.
TEST(DialogEvents, SetUpInOrderAndClampEveryEdit)
{
    sim::Host host(pointRow(10, {0, 1, 2}));
    host.setSelectionMode(0);
    host.setDesktopSize(800, 600);
    std::string panelX = "panel x 240", panelY = "panel y 175";
#ifdef _WIN32
    // The desktop is the system's own here: the placement listed for its size.
    PlatformRect desktop{};
    GetClientRect(GetDesktopWindow(), &desktop);
    std::optional<PanelCorner> corner =
        panelCornerOn(static_cast<int32_t>(desktop.right), static_cast<int32_t>(desktop.bottom));
    ASSERT_TRUE(corner) << "desktop " << desktop.right << " x " << desktop.bottom << ": list it in panelCornerOn";
    panelX = "panel x " + std::to_string(corner->x);
    panelY = "panel y " + std::to_string(corner->y);
#endif
    sim::DialogRecord dialog = showDialog(host, {type(12), key(13)});
    EXPECT_EQ(dialog.events, (std::vector<std::string>{"control 0 x 4",
                                                       "control 0 y 0",
                                                       "control 1 x 135",
                                                       "control 1 y 1",
                                                       "control 0 value 3",
                                                       "control 0 userData",
                                                       "control 0 eventHandler",
                                                       "panel userData",
                                                       "panel keyHandler",
                                                       "panel openHandler",
                                                       "panel width 220",
                                                       "panel height 65",
                                                       panelY,
                                                       "open",
                                                       "call openHandler",
                                                       panelX,
                                                       "type 12",
                                                       "call eventHandler 0",
                                                       "control 0 value 9",
                                                       "key 13",
                                                       "closePanel",
                                                       "call keyHandler 13 = 1"}));
    ASSERT_EQ(dialog.textLines.size(), 1u);
    EXPECT_TRUE(dialog.textLines[0].empty());
    EXPECT_EQ(host.mesh().selectedCount(Kind::Point), 9u);
}

TEST(DialogCancel, ChangesNothingAndShowsNothing)
{
    sim::Host host(pointRow(10, {0, 1, 2}));
    host.setSelectionMode(0);
    sim::DialogRecord dialog = showDialog(host, {type(7), cancel()});
    EXPECT_FALSE(dialog.accepted);
    EXPECT_EQ(host.mesh().selected(Kind::Point), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_TRUE(host.messages().empty());
    EXPECT_EQ(traceOf(host, {"beginEdit"}).size(), 1u);  // the counting session only
}

TEST(DialogCancel, NoPanelServicesEndsLikeACancel)
{
    auto module = loadModule();
    ASSERT_TRUE(module);
    sim::Host host(pointRow(10, {0, 1, 2}));
    host.setSelectionMode(0);
    host.setGlobalAvailable("LWPanelServices", false);
    host.queueDialog({type(7), accept()});
    EXPECT_EQ(runClean(*module, "RandomDeSel", host), 0);
    EXPECT_TRUE(host.dialogs().empty());
    EXPECT_EQ(host.mesh().selectedCount(Kind::Point), 3u);
    EXPECT_TRUE(host.messages().empty());
}

}  // namespace

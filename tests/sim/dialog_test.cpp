// The scripted user at a panel: what each step does, which handlers the
// host calls, and what openPanel gives back.
#include <gtest/gtest.h>

#include "tests/support/sim_support.h"

namespace {

using Step = sim::DialogStep;
using Action = sim::DialogStep::Action;

// What the dialog routine below leaves behind.
struct Outcome {
    int32_t opened = -1;  // openPanel's result
    int32_t read = -1;    // the field's value read back after an accepted dialog
};
Outcome outcome;
PanelControl *numberField = nullptr;

int32_t valueOf(PanelControl *control)
{
    ControlValue value{};
    value.type = CONTROL_VALUE_INTEGER;
    control->getControlAttribute(control, CONTROL_NUMBER, &value);
    return value.integer;
}

void setInteger(PanelControl *control, int32_t code, int32_t integer)
{
    ControlValue value{};
    value.type = CONTROL_VALUE_INTEGER;
    value.integer = integer;
    control->setControlAttribute(control, code, &value);
}

void setPointer(PanelControl *control, int32_t code, void *pointer)
{
    ControlValue value{};
    value.type = CONTROL_VALUE_INTEGER;
    value.pointer = pointer;
    control->setControlAttribute(control, code, &value);
}

// Event handler: keeps the field between 1 and the bound its user data points to.
void clampField(PanelControl *control, void *userData)
{
    int32_t bound = *static_cast<int32_t *>(userData);
    int32_t value = valueOf(control);
    if (value < 1) value = 1;
    if (value > bound) value = bound;
    setInteger(control, CONTROL_NUMBER, value);
}

// Key handler: Enter closes the panel, Tab resets the field's tab state, nothing else is handled.
int32_t onKey(PanelHandle panel, void *userData, uint16_t key)
{
    auto *services = static_cast<PanelServices *>(userData);
    if (key == 13) {
        services->closePanel(panel);
        return 1;
    }
    if (key == 9) {
        setInteger(numberField, CONTROL_TAB_STATE, 0);
        return 1;
    }
    return 0;
}

void onOpen(PanelHandle panel, void *userData)
{
    int32_t x = 240;
    static_cast<PanelServices *>(userData)->setPanelAttribute(panel, PANEL_X, &x);
}

int32_t showDialog(int32_t, GlobalLookup globalLookup, CommandInterface *, void *)
{
    static int32_t bound = 5;
    static const char *const noLines[] = {nullptr};
    auto *services = static_cast<PanelServices *>(globalLookup(GLOBAL_PANEL_SERVICES, 0));
    PanelHandle panel = services->createPanel("Random Polygon", nullptr);
    ControlDescription number{CONTROL_DESC_NUMBER, 0, nullptr, {}};
    ControlDescription text{CONTROL_DESC_TEXT, 0, noLines, {}};
    numberField = services->addPanelControl(panel, "NumControl", &number, "Changing to");
    PanelControl *line = services->addPanelControl(panel, "TextControl", &text, "(Max:        6)");
    setInteger(line, CONTROL_X, 135);
    setInteger(numberField, CONTROL_NUMBER, 3);
    setPointer(numberField, CONTROL_USER_DATA, &bound);
    setPointer(numberField, CONTROL_EVENT_HANDLER, reinterpret_cast<void *>(clampField));
    services->setPanelAttribute(panel, PANEL_USER_DATA, services);
    services->setPanelAttribute(panel, PANEL_KEY_HANDLER, reinterpret_cast<void *>(onKey));
    services->setPanelAttribute(panel, PANEL_OPEN_HANDLER, reinterpret_cast<void *>(onOpen));
    int32_t width = 220, height = 65, y = 175;
    services->setPanelAttribute(panel, PANEL_WIDTH, &width);
    services->setPanelAttribute(panel, PANEL_HEIGHT, &height);
    services->setPanelAttribute(panel, PANEL_Y, &y);
    outcome.opened = services->openPanel(panel, PANEL_OPEN_MODAL);
    if (outcome.opened != 0) outcome.read = valueOf(numberField);
    services->destroyPanel(panel);
    return 0;
}

struct DialogCase {
    const char *name;
    std::optional<sim::DialogScript> script;  // nullopt: nothing queued
    int32_t opened;
    int32_t answered;
};

class Dialog : public testing::TestWithParam<DialogCase> {};

TEST_P(Dialog, ScriptDecidesTheAnswer)
{
    const DialogCase &c = GetParam();
    outcome = {};
    sim::Host host;
    if (c.script) host.queueDialog(*c.script);
    EXPECT_EQ(sim::runActivation(showDialog, host), 0);
    EXPECT_NO_BREACHES(host);
    EXPECT_EQ(outcome.opened, c.opened);
    ASSERT_EQ(host.dialogs().size(), 1u);
    const sim::DialogRecord &dialog = host.dialogs()[0];
    EXPECT_EQ(dialog.initial, 3);
    EXPECT_EQ(dialog.answered, c.answered);
    EXPECT_EQ(dialog.accepted, c.opened != 0);
    if (c.opened != 0) {
        EXPECT_EQ(outcome.read, c.answered);
    }
}

void PrintTo(const DialogCase &c, std::ostream *out) { *out << c.name; }

INSTANTIATE_TEST_SUITE_P(
    Steps, Dialog,
    testing::Values(DialogCase{"NothingQueuedCancels", std::nullopt, 0, 3},
                    DialogCase{"AcceptUnchanged", sim::DialogScript{{Action::Accept}}, 1, 3},
                    DialogCase{"TypedValueIsClampedByTheEventHandler",
                               sim::DialogScript{{Action::Type, 9}, {Action::Accept}}, 1, 5},
                    DialogCase{"SilentTypingBypassesTheHandler",
                               sim::DialogScript{{Action::TypeSilently, 9}, {Action::Accept}}, 1, 9},
                    DialogCase{"ScriptRunningOutCancels", sim::DialogScript{{Action::Type, 4}}, 0, 4},
                    DialogCase{"UnhandledKeyDoesNothing", sim::DialogScript{{Action::Key, 68}}, 0, 3},
                    DialogCase{"CloseFromTheKeyHandlerAccepts",
                               sim::DialogScript{{Action::Type, 0}, {Action::Key, 13}, {Action::Type, 4}}, 1, 1},
                    DialogCase{"CancelEndsTheScript", sim::DialogScript{{Action::Cancel}, {Action::Accept}}, 0, 3}),
    [](const testing::TestParamInfo<DialogCase> &param) { return std::string(param.param.name); });

TEST(Dialog, RecordsWhatThePanelShowedAndEveryEvent)
{
    outcome = {};
    sim::Host host;
    host.queueDialog({{Action::Type, 9}, {Action::Key, 9}, {Action::Key, 100}, {Action::Key, 13}});
    EXPECT_EQ(sim::runActivation(showDialog, host), 0);
    EXPECT_NO_BREACHES(host);
    ASSERT_EQ(host.dialogs().size(), 1u);
    const sim::DialogRecord &dialog = host.dialogs()[0];
    EXPECT_EQ(dialog.title, "Random Polygon");
    EXPECT_EQ(dialog.controlTypes, (std::vector<std::string>{"NumControl", "TextControl"}));
    EXPECT_EQ(dialog.controlLabels, (std::vector<std::string>{"Changing to", "(Max:        6)"}));
    EXPECT_EQ(dialog.textLines, std::vector<std::vector<std::string>>{{}});
    EXPECT_EQ(std::vector<int32_t>({dialog.x, dialog.y, dialog.width, dialog.height}),
              std::vector<int32_t>({240, 175, 220, 65}));
    const std::vector<std::string> events = {
        "control 1 x 135",
        "control 0 value 3",
        "control 0 userData",
        "control 0 eventHandler",
        "panel userData",
        "panel keyHandler",
        "panel openHandler",
        "panel width 220",
        "panel height 65",
        "panel y 175",
        "open",
        "call openHandler",
        "panel x 240",
        "type 9",
        "call eventHandler 0",
        "control 0 value 5",
        "key 9",
        "control 0 tab 0",
        "call keyHandler 9 = 1",
        "key 100",
        "call keyHandler 100 = 0",
        "key 13",
        "closePanel",
        "call keyHandler 13 = 1",
    };
    EXPECT_EQ(dialog.events, events);
    EXPECT_EQ(host.trace(),
              (std::vector<std::string>{"global LWPanelServices", "createPanel", "addPanelControl NumControl",
                                        "addPanelControl TextControl", "openPanel", "closePanel", "destroyPanel"}));
}

// The live user sees the dialog as it stands each time it is asked: the
// field's value after the module's event handler clamped what was typed.
TEST(Dialog, LiveUserIsAskedUntilTheDialogEnds)
{
    outcome = {};
    sim::Host host;
    std::vector<std::string> seen;
    std::vector<sim::DialogScript> answers = {{{Action::Type, 9}}, {{Action::Key, 68}}, {{Action::Accept}}};
    size_t asked = 0;
    host.setDialogAnswerer([&](const sim::OpenDialog &dialog) {
        seen.push_back(dialog.shown.title + " " + dialog.shown.controlLabels.at(0) + " " +
                       std::to_string(dialog.numberField.value_or(-1)));
        return asked < answers.size() ? answers[asked++] : sim::DialogScript{};
    });
    EXPECT_EQ(sim::runActivation(showDialog, host), 0);
    EXPECT_NO_BREACHES(host);
    EXPECT_EQ(seen, (std::vector<std::string>{"Random Polygon Changing to 3", "Random Polygon Changing to 5",
                                              "Random Polygon Changing to 5"}));
    EXPECT_EQ(outcome.opened, 1);
    EXPECT_EQ(outcome.read, 5);
    ASSERT_EQ(host.dialogs().size(), 1u);
    EXPECT_TRUE(host.dialogs()[0].accepted);
    EXPECT_EQ(host.dialogs()[0].answered, 5);
}

// A queued script comes first; the live user answers the dialogs after
// the queue is spent, and a live user who gives no step cancels.
TEST(Dialog, QueuedScriptsComeBeforeTheLiveUser)
{
    outcome = {};
    sim::Host host;
    host.queueDialog({{Action::Type, 4}, {Action::Accept}});
    int asked = 0;
    host.setDialogAnswerer([&](const sim::OpenDialog &) {
        ++asked;
        return sim::DialogScript{};
    });
    EXPECT_EQ(sim::runActivation(showDialog, host), 0);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(outcome.opened, 1);
    EXPECT_EQ(outcome.read, 4);
    EXPECT_EQ(sim::runActivation(showDialog, host), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(outcome.opened, 0);
    EXPECT_NO_BREACHES(host);
    ASSERT_EQ(host.dialogs().size(), 2u);
    EXPECT_EQ(host.dialogs()[1].events.back(), "script ended: cancel");
    EXPECT_FALSE(host.dialogs()[1].accepted);
}

}  // namespace

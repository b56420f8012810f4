// The dialog's code called directly with a panel host of the test's own, for
// what no mesh of the simulated host reaches: totals of ten digits, and the
// key handler's own answers.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include "commands/tools/target_dialog.h"

namespace {

// One panel, two controls; remembers labels, attribute sets and closes.
struct FakePanels {
    PanelServices services = {};
    std::vector<std::string> labels;
    std::vector<std::pair<int32_t, int32_t>> integerSets;  // control attribute code, value
    int closes = 0;
    int opens = 0;
    int destroys = 0;
    int failControl = -1;  // the control, by order of adding, that cannot be made
    int32_t number = 0;
    PanelControl controls[2] = {};
    int added = 0;
};

FakePanels *current = nullptr;
HostPanel *const thePanel = reinterpret_cast<HostPanel *>(0x1234);

void *lookup(const char *name, int32_t)
{
    return std::string(name) == GLOBAL_PANEL_SERVICES ? &current->services : nullptr;
}

void getAttribute(PanelControl *, int32_t code, ControlValue *value)
{
    if (code == CONTROL_NUMBER) value->integer = current->number;
}

void setAttribute(PanelControl *, int32_t code, ControlValue *value)
{
    if (code == CONTROL_NUMBER) current->number = value->integer;
    if (code != CONTROL_EVENT_HANDLER && code != CONTROL_USER_DATA)
        current->integerSets.emplace_back(code, value->integer);
}

void installFakePanels(FakePanels &fake)
{
    current = &fake;
    fake.controls[0] = {nullptr, getAttribute, setAttribute, nullptr};
    fake.controls[1] = {nullptr, getAttribute, setAttribute, nullptr};
    fake.services.createPanel = [](const char *, void *) { return thePanel; };
    fake.services.destroyPanel = [](PanelHandle) { ++current->destroys; };
    fake.services.openPanel = [](PanelHandle, int32_t) {
        ++current->opens;
        return int32_t{1};
    };
    fake.services.closePanel = [](PanelHandle) { ++current->closes; };
    fake.services.setPanelAttribute = [](PanelHandle, int32_t, void *) {};
    fake.services.addPanelControl = [](PanelHandle, const char *, ControlDescription *, const char *label) {
        current->labels.push_back(label);
        int index = current->added++;
        return index == current->failControl ? nullptr : &current->controls[index];
    };
}

struct LabelCase {
    int32_t total;
    const char *label;
};
void PrintTo(const LabelCase &c, std::ostream *out) { *out << "total " << c.total; }

class TenDigitLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(TenDigitLabel, HoldsTheWholeTotal)
{
    FakePanels fake;
    installFakePanels(fake);
    CountRequest request = {GetParam().total, 0, -7, 0};
    fake.number = 4;
    EXPECT_EQ(askTargetCount(lookup, &request), 1);
    ASSERT_EQ(fake.labels.size(), 2u);
    EXPECT_EQ(fake.labels[1], GetParam().label);
    EXPECT_EQ(request.target, 0);  // the field's value when accepted: the selected count it was set to
    EXPECT_EQ(fake.destroys, 1);
}

// The services record's two fields of the module's, as the host sees them at
// each call.
std::vector<std::string> fieldsSeen;

void noteFields(const char *call)
{
    const PanelServices &services = current->services;
    fieldsSeen.push_back(std::string(call) + (services.userData == nullptr ? ": no state" : ": state") +
                         (services.globalLookup == lookup ? ", lookup"
                          : services.globalLookup         ? ", other"
                                                          : ", none"));
}

// Written once the panel exists and before the first control or attribute:
// the global-lookup field with the module's own lookup, the user-data field
// with the dialog's state.
TEST(ServicesFields, WrittenAfterCreatingAndBeforeAnythingElse)
{
    FakePanels fake;
    installFakePanels(fake);
    fieldsSeen.clear();
    fake.services.createPanel = [](const char *, void *) {
        noteFields("create");
        return thePanel;
    };
    fake.services.setPanelAttribute = [](PanelHandle, int32_t, void *) { noteFields("panel"); };
    fake.services.addPanelControl = [](PanelHandle, const char *, ControlDescription *, const char *) {
        noteFields("add");
        return &current->controls[current->added++];
    };
    CountRequest request = {10, 3, -7, 0};
    EXPECT_EQ(askTargetCount(lookup, &request), 1);
    // Create, two controls, then user data, key and open handlers, width, height and y.
    std::vector<std::string> expected = {"create: no state, none", "add: state, lookup", "add: state, lookup"};
    expected.insert(expected.end(), 6, "panel: state, lookup");
    EXPECT_EQ(fieldsSeen, expected);
}

INSTANTIATE_TEST_SUITE_P(Totals, TenDigitLabel,
                         ::testing::Values(LabelCase{999999999, "(Max:999999999)"},
                                           LabelCase{INT32_MAX, "(Max:2147483647)"},
                                           LabelCase{INT32_MIN, "(Max:-2147483648)"}));

// A control the host cannot make ends the dialog as if no panel could be
// shown: nothing opens, the panel is destroyed, the target stays.
TEST(MissingControl, EndsTheDialogUnanswered)
{
    for (int failing : {0, 1}) {
        FakePanels fake;
        installFakePanels(fake);
        fake.failControl = failing;
        CountRequest request = {10, 3, -7, 0};
        EXPECT_EQ(askTargetCount(lookup, &request), 0) << failing;
        EXPECT_EQ(fake.opens, 0) << failing;
        EXPECT_EQ(fake.destroys, 1) << failing;
        EXPECT_EQ(request.target, -7) << failing;
    }
}

// No panel: nothing else is asked of the host, nothing to destroy, no answer.
TEST(NoPanel, EndsTheDialogUnanswered)
{
    FakePanels fake;
    installFakePanels(fake);
    fake.services.createPanel = [](const char *, void *) { return static_cast<PanelHandle>(nullptr); };
    fake.services.setPanelAttribute = [](PanelHandle, int32_t, void *) { ADD_FAILURE() << "attribute set"; };
    CountRequest request = {10, 3, -7, 0};
    EXPECT_EQ(askTargetCount(lookup, &request), 0);
    EXPECT_EQ(fake.added, 0);
    EXPECT_EQ(fake.opens, 0);
    EXPECT_EQ(fake.destroys, 0);
    EXPECT_EQ(request.target, -7);
}

// Cancelled: the field's value is not read into the target; the panel goes.
TEST(Cancelled, LeavesTheTargetAndDestroysThePanel)
{
    FakePanels fake;
    installFakePanels(fake);
    fake.services.openPanel = [](PanelHandle, int32_t) {
        ++current->opens;
        current->number = 8;  // the user typed, then cancelled
        return int32_t{0};
    };
    CountRequest request = {10, 3, -7, 0};
    EXPECT_EQ(askTargetCount(lookup, &request), 0);
    EXPECT_EQ(fake.opens, 1);
    EXPECT_EQ(fake.destroys, 1);
    EXPECT_EQ(request.target, -7);
}

struct KeyCase {
    uint16_t key;
    int32_t handled;
    int closes;
    bool tabReset;
};
void PrintTo(const KeyCase &c, std::ostream *out) { *out << "key " << c.key; }

class KeyHandler : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyHandler, AnswersForTheKeysItHandles)
{
    FakePanels fake;
    installFakePanels(fake);
    CountDialogState dialog = {&fake.controls[0], &fake.controls[1], 9, 0, 0};
    fake.services.userData = &dialog;

    EXPECT_EQ(onPanelKey(thePanel, &fake.services, GetParam().key), GetParam().handled);
    EXPECT_EQ(fake.closes, GetParam().closes);
    bool tabReset = fake.integerSets == std::vector<std::pair<int32_t, int32_t>>{{CONTROL_TAB_STATE, 0}};
    EXPECT_EQ(tabReset, GetParam().tabReset);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyHandler,
                         ::testing::Values(KeyCase{13, 1, 1, false}, KeyCase{100, 1, 1, false}, KeyCase{9, 1, 0, true},
                                           KeyCase{68, 0, 0, false}, KeyCase{0, 0, 0, false},
                                           KeyCase{256 + 13, 0, 0, false}));

}  // namespace

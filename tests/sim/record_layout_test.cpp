// The host's records as the simulated host hands them out: every member of
// every record is served, or filled with a function that notes that the
// simulated host does not serve it and gives 0, never left empty; a record
// of an older release ends where that release's record ends.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

#include "tests/support/sim_support.h"

namespace {

// One record and the offsets of its slots that hold data, not functions.
struct RecordCase {
    const char *name;
    size_t size;
    std::set<size_t> data;
};

const RecordCase editSessionCase = {"EditSession", sizeof(EditSession), {0, 8}};
const RecordCase commandCase = {"CommandInterface", sizeof(CommandInterface), {0, 8}};
const RecordCase stateQueryCase = {"StateQuery", sizeof(StateQuery), {}};
const RecordCase messageCase = {"MessageService", sizeof(MessageService), {}};
const RecordCase panelServicesCase = {"PanelServices", sizeof(PanelServices), {80, 88, 96}};
const RecordCase panelControlCase = {"PanelControl", sizeof(PanelControl), {24}};

std::vector<std::string> emptySlots;

void checkSlots(const RecordCase &record, const void *address)
{
    for (size_t offset = 0; offset < record.size; offset += sizeof(void *)) {
        if (record.data.count(offset) != 0) continue;
        void *slot = nullptr;
        std::memcpy(&slot, static_cast<const char *>(address) + offset, sizeof slot);
        if (slot == nullptr) emptySlots.push_back(record.name + std::string(" at ") + std::to_string(offset));
    }
}

TEST(RecordLayout, EveryMemberOfEveryRecordIsFilled)
{
    sim::Host host(support::MeshBuilder().polygon({.vertices = {0, 1, 2}}).build());
    emptySlots.clear();
    sim::runActivation(
        [](int32_t, GlobalLookup globalLookup, CommandInterface *commands, void *) -> int32_t {
            checkSlots(commandCase, commands);
            checkSlots(stateQueryCase, globalLookup(GLOBAL_STATE_QUERY, 0));
            checkSlots(messageCase, globalLookup(GLOBAL_MESSAGES, 0));
            auto *panels = static_cast<PanelServices *>(globalLookup(GLOBAL_PANEL_SERVICES, 0));
            checkSlots(panelServicesCase, panels);
            PanelHandle panel = panels->createPanel("title", nullptr);
            ControlDescription number = {CONTROL_DESC_NUMBER, 0, nullptr, {}};
            checkSlots(panelControlCase, panels->addPanelControl(panel, "NumControl", &number, "label"));
            panels->destroyPanel(panel);
            EditSession *session = commands->beginEdit(0, 0, EDIT_OPTIONS_SELECTION);
            checkSlots(editSessionCase, session);
            session->finishEdit(session->state, FINISH_DISCARD, 0);
            return 0;
        },
        host);
    EXPECT_TRUE(emptySlots.empty()) << testing::PrintToString(emptySlots);
}

// A call of a member the simulated host does not serve: what it gave, as a number.
struct NotServedCase {
    const char *member;
    std::function<uintptr_t(GlobalLookup, EditSession *)> call;
};

uintptr_t word(const void *pointer) { return reinterpret_cast<uintptr_t>(pointer); }

const NotServedCase notServedCases[] = {
    {"EditSession.addPatch",
     [](GlobalLookup, EditSession *s) {
         return static_cast<uintptr_t>(s->addPatch(s->state, 1, 1, 0, 0, nullptr, nullptr, nullptr, nullptr));
     }},
    {"EditSession.initialiseUV",
     [](GlobalLookup, EditSession *s) { return static_cast<uintptr_t>(s->initialiseUV(s->state, nullptr)); }},
    {"EditSession.chooseVertexMap",
     [](GlobalLookup, EditSession *s) { return word(s->chooseVertexMap(s->state, "Weight", 0x57474854, 1)); }},
    {"EditSession.polygonSmoothingGroups",
     [](GlobalLookup, EditSession *s) { return word(s->polygonSmoothingGroups(s->state, nullptr)); }},
    {"EditSession.flipEdge",
     [](GlobalLookup, EditSession *s) {
         s->flipEdge(s->state, nullptr);
         return uintptr_t{0};
     }},
    {"MessageService.askYesNo",
     [](GlobalLookup g, EditSession *) {
         return static_cast<uintptr_t>(static_cast<MessageService *>(g(GLOBAL_MESSAGES, 0))->askYesNo("a", "b", "c"));
     }},
    {"PanelServices.nextControl",
     [](GlobalLookup g, EditSession *) {
         return word(static_cast<PanelServices *>(g(GLOBAL_PANEL_SERVICES, 0))->nextControl(nullptr, nullptr));
     }},
};

const NotServedCase *calling = nullptr;
uintptr_t given = 1;

class NotServed : public testing::TestWithParam<NotServedCase> {};

// The call is noted under the member's name, breaks no rule and gives 0;
// once per activation.
TEST_P(NotServed, IsNotedAndGivesZero)
{
    sim::Host host(support::MeshBuilder().polygon({.vertices = {0, 1, 2}}).build());
    host.setChecks(sim::Checks::HostRules);
    calling = &GetParam();
    sim::runActivation(
        [](int32_t, GlobalLookup g, CommandInterface *c, void *) -> int32_t {
            EditSession *session = c->beginEdit(0, 0, EDIT_OPTIONS_SELECTION);
            given = calling->call(g, session) | calling->call(g, session);
            session->finishEdit(session->state, FINISH_DISCARD, 0);
            return 0;
        },
        host);
    EXPECT_TRUE(host.breaches().empty()) << support::describeBreaches(host);
    EXPECT_EQ(given, 0u);
    ASSERT_EQ(host.notServed().size(), 1u);
    EXPECT_EQ(host.notServed()[0].rfind(std::string(calling->member) + ": not served by the simulated host, which ", 0),
              0u)
        << host.notServed()[0];
}

INSTANTIATE_TEST_SUITE_P(Members, NotServed, testing::ValuesIn(notServedCases),
                         [](const testing::TestParamInfo<NotServedCase> &param) {
                             std::string name = param.param.member;
                             name[name.find('.')] = '_';
                             return name;
                         });

}  // namespace

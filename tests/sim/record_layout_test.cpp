// The host's records as the simulated host hands them out: every slot that
// holds an operation no module may call is filled, and a call through it is
// caught and names the member, so that a module reading a record at a wrong
// offset fails whatever test makes the call.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "tests/support/sim_support.h"

namespace {

// One record and the offsets of its slots that are not traps: the members
// the module calls or writes, and the host's data.
struct RecordCase {
    const char *name;
    size_t size;
    std::set<size_t> notTraps;
};

const RecordCase editSessionCase = {"EditSession",
                                    sizeof(EditSession),
                                    // state, layer number, finishEdit, the counts and classic scans, polygonTag, the
                                    // selects, the edge count and scan, polygonFlags and the fast scans.
                                    {0, 8, 16, 24, 32, 40, 48, 232, 240, 248, 280, 288, 304, 400, 432, 440, 448}};
const RecordCase commandInterfaceCase = {"CommandInterface", sizeof(CommandInterface), {0, 8, 16, 24, 32}};
const RecordCase stateQueryCase = {"StateQuery", sizeof(StateQuery), {48}};
const RecordCase messageServiceCase = {"MessageService", sizeof(MessageService), {0, 8, 16}};
const RecordCase panelServicesCase = {"PanelServices", sizeof(PanelServices), {0, 8, 16, 40, 56, 64, 80, 88, 96}};
const RecordCase panelControlCase = {"PanelControl", sizeof(PanelControl), {8, 16, 24}};

struct Called {
    std::string record;
    size_t offset;
    std::vector<std::string> breaches;  // what the host recorded for the call
};
std::vector<Called> calls;
sim::Host *running = nullptr;

// Calls every trap slot of the record, one at a time, and keeps what each call recorded.
void callTraps(const RecordCase &record, const void *address)
{
    for (size_t offset = 0; offset < record.size; offset += sizeof(HostFunction)) {
        if (record.notTraps.count(offset) != 0) continue;
        HostFunction slot = nullptr;
        std::memcpy(&slot, static_cast<const char *>(address) + offset, sizeof slot);
        size_t before = running->breaches().size();
        if (slot != nullptr) slot();
        const auto &all = running->breaches();
        calls.push_back({record.name, offset, {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()}});
    }
}

int32_t callEveryTrap(int32_t, GlobalLookup globalLookup, CommandInterface *commands, void *)
{
    callTraps(commandInterfaceCase, commands);
    callTraps(stateQueryCase, globalLookup(GLOBAL_STATE_QUERY, 0));
    callTraps(messageServiceCase, globalLookup(GLOBAL_MESSAGES, 0));
    auto *panels = static_cast<PanelServices *>(globalLookup(GLOBAL_PANEL_SERVICES, 0));
    callTraps(panelServicesCase, panels);
    PanelHandle panel = panels->createPanel("title", nullptr);
    ControlDescription number = {CONTROL_DESC_NUMBER, 0, nullptr, {}};
    callTraps(panelControlCase, panels->addPanelControl(panel, "NumControl", &number, "label"));
    panels->destroyPanel(panel);
    EditSession *session = commands->beginEdit(0, 0, EDIT_OPTIONS_SELECTION);
    callTraps(editSessionCase, session);
    session->finishEdit(session->state, FINISH_DISCARD, 0);
    return 0;
}

TEST(RecordLayout, EveryMemberNoModuleCallsIsATrapNamingIt)
{
    sim::Host host(support::MeshBuilder().polygon({.vertices = {0, 1, 2}}).build());
    running = &host;
    calls.clear();
    sim::runActivation(callEveryTrap, host);

    // 62 of the session's 79 slots, 4 of the command record's 9, 7 of the
    // state query's 8, 4 of the messages' 7, 4 of the panel services' 13, 1
    // of a control's 4.
    EXPECT_EQ(calls.size(), 62u + 4u + 7u + 4u + 4u + 1u);
    std::set<std::string> named;
    for (const Called &call : calls) {
        ASSERT_EQ(call.breaches.size(), 1u) << call.record << " slot at " << call.offset;
        const std::string &breach = call.breaches[0];
        EXPECT_EQ(breach.rfind(call.record + ".", 0), 0u) << breach;
        EXPECT_NE(breach.find(": called; no module may call it"), std::string::npos) << breach;
        EXPECT_TRUE(named.insert(breach).second) << "two slots name the same member: " << breach;
    }
    EXPECT_EQ(host.breaches().size(), calls.size());

    // Spot checks that the names are those of the members at those offsets.
    auto breachAt = [](const std::string &record, size_t offset) -> std::string {
        for (const Called &call : calls)
            if (call.record == record && call.offset == offset && !call.breaches.empty()) return call.breaches[0];
        return "";
    };
    EXPECT_EQ(breachAt("EditSession", 56), "EditSession.pointInfo: called; no module may call it");
    EXPECT_EQ(breachAt("EditSession", 224), "EditSession.pointVertexMapValue: called; no module may call it");
    EXPECT_EQ(breachAt("EditSession", 392), "EditSession.edgeFlags: called; no module may call it");
    EXPECT_EQ(breachAt("EditSession", 624), "EditSession.setPolygonSmoothingGroups: called; no module may call it");
    EXPECT_EQ(breachAt("CommandInterface", 40), "CommandInterface.evaluate: called; no module may call it");
    EXPECT_EQ(breachAt("StateQuery", 40), "StateQuery.objectName: called; no module may call it");
    EXPECT_EQ(breachAt("MessageService", 24), "MessageService.askOkCancel: called; no module may call it");
    EXPECT_EQ(breachAt("PanelServices", 48), "PanelServices.getPanelAttribute: called; no module may call it");
    EXPECT_EQ(breachAt("PanelControl", 0), "PanelControl.drawControl: called; no module may call it");
}

}  // namespace

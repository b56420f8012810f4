// The host's own checks: each rule of the interface, broken on purpose by a
// routine written here and run as if it were a command, is caught.
#include <gtest/gtest.h>

#include <thread>

#include "tests/support/sim_support.h"

namespace {

using sim::Kind;

EditSession *open(CommandInterface *commands) { return commands->beginEdit(0, 0, EDIT_OPTIONS_SELECTION); }

void finish(EditSession *session, int32_t code = FINISH_DISCARD) { session->finishEdit(session->state, code, 0); }

PanelServices *panels(GlobalLookup globalLookup)
{
    return static_cast<PanelServices *>(globalLookup(GLOBAL_PANEL_SERVICES, 0));
}

ElementId firstId(EditSession *session, Kind kind)
{
    ElementId id = nullptr;
    auto keepFirst = [](void *data, ElementId element) -> int32_t {
        auto *slot = static_cast<ElementId *>(data);
        if (*slot == nullptr) *slot = element;
        return 0;
    };
    if (kind == Kind::Point) session->fastScanPoints(session->state, keepFirst, &id, 1, 0);
    if (kind == Kind::Polygon) session->fastScanPolygons(session->state, keepFirst, &id, 1, 0);
    return id;
}

void clearPolygons(CommandInterface *commands, int32_t argumentType, int32_t selectionMode)
{
    HostValue clear[1] = {hostString("CLEAR")};
    clear[0].type = argumentType;
    commands->executeCommand(commands->handle, commands->lookupCommand(commands->handle, "SEL_POLYGON"), 1, clear,
                             selectionMode, nullptr);
}

struct BreachCase {
    const char *name;
    ActivationFunction routine;
    const char *breach;                  // the one breach expected; null for none
    sim::Rule rule = sim::Rule::Count_;  // the rule it breaks
    bool oldHost = false;                // run on a host that gives no product word (build 0, major version 0)
};

const BreachCase cases[] = {
    {"WellBehaved",
     [](int32_t, GlobalLookup g, CommandInterface *c, void *) -> int32_t {
         EditSession *session = open(c);
         session->selectPolygon(session->state, firstId(session, Kind::Polygon), 1);
         finish(session, FINISH_KEEP);
         clearPolygons(c, HOST_VALUE_STRING, 1);
         PanelServices *services = panels(g);
         PanelHandle panel = services->createPanel("title", nullptr);
         services->openPanel(panel, PANEL_OPEN_MODAL);
         services->destroyPanel(panel);
         return 2;
     },
     nullptr},
    {"SecondSession",
     [](int32_t, GlobalLookup, CommandInterface *c, void *) -> int32_t {
         EditSession *first = open(c);
         EditSession *second = open(c);
         finish(first);
         return second == nullptr ? 0 : 2;
     },
     "beginEdit: an edit session is already open", sim::Rule::OneSession},
    {"SessionNotFinished",
     [](int32_t, GlobalLookup, CommandInterface *c, void *) -> int32_t {
         open(c);
         return 0;
     },
     "activation: edit session not finished", sim::Rule::SessionFinished},
    {"CountAfterFinish",
     [](int32_t, GlobalLookup, CommandInterface *c, void *) -> int32_t {
         EditSession *session = open(c);
         finish(session);
         session->countPolygons(session->state, 1, 1);
         return 0;
     },
     "countPolygons: edit session used after finishEdit", sim::Rule::SessionUse},
    {"FinishedTwice",
     [](int32_t, GlobalLookup, CommandInterface *c, void *) -> int32_t {
         EditSession *session = open(c);
         finish(session);
         finish(session);
         return 0;
     },
     "finishEdit: edit session used after finishEdit", sim::Rule::SessionUse},
    {"CommandDuringSession",
     [](int32_t, GlobalLookup, CommandInterface *c, void *) -> int32_t {
         EditSession *session = open(c);
         clearPolygons(c, HOST_VALUE_STRING, 1);
         finish(session);
         return 0;
     },
     "executeCommand: an edit session is open", sim::Rule::CommandInSession},
    {"PanelDuringSession",
     [](int32_t, GlobalLookup g, CommandInterface *c, void *) -> int32_t {
         EditSession *session = open(c);
         PanelServices *services = panels(g);
         PanelHandle panel = services->createPanel("title", nullptr);
         services->openPanel(panel, PANEL_OPEN_MODAL);
         services->destroyPanel(panel);
         finish(session);
         return 0;
     },
     "openPanel: an edit session is open", sim::Rule::PanelInSession},
    {"ResultOtherThanZeroOrTwo", [](int32_t, GlobalLookup, CommandInterface *, void *) -> int32_t { return 1; },
     "activation: result 1", sim::Rule::ExpectedCall},
    {"PanelNotDestroyed",
     [](int32_t, GlobalLookup g, CommandInterface *, void *) -> int32_t {
         panels(g)->createPanel("title", nullptr);
         return 0;
     },
     "activation: panel not destroyed", sim::Rule::PanelLife},
    {"PanelDestroyedTwice",
     [](int32_t, GlobalLookup g, CommandInterface *, void *) -> int32_t {
         PanelServices *services = panels(g);
         PanelHandle panel = services->createPanel("title", nullptr);
         services->destroyPanel(panel);
         services->destroyPanel(panel);
         return 0;
     },
     "destroyPanel: panel used after destroyPanel", sim::Rule::PanelLife},
    {"PanelUsedAfterDestroy",
     [](int32_t, GlobalLookup g, CommandInterface *, void *) -> int32_t {
         PanelServices *services = panels(g);
         PanelHandle panel = services->createPanel("title", nullptr);
         services->destroyPanel(panel);
         int32_t width = 220;
         services->setPanelAttribute(panel, PANEL_WIDTH, &width);
         return 0;
     },
     "setPanelAttribute: panel used after destroyPanel", sim::Rule::PanelLife},
    {"ControlUsedAfterDestroy",
     [](int32_t, GlobalLookup g, CommandInterface *, void *) -> int32_t {
         PanelServices *services = panels(g);
         PanelHandle panel = services->createPanel("title", nullptr);
         ControlDescription number{CONTROL_DESC_NUMBER, 0, nullptr, {}};
         PanelControl *field = services->addPanelControl(panel, "NumControl", &number, "label");
         services->destroyPanel(panel);
         ControlValue value{};
         value.type = CONTROL_VALUE_INTEGER;
         field->getControlAttribute(field, CONTROL_NUMBER, &value);
         return 0;
     },
     "getControlAttribute: control used after destroyPanel", sim::Rule::PanelLife},
    {"IdOfAnotherKind",
     [](int32_t, GlobalLookup, CommandInterface *c, void *) -> int32_t {
         EditSession *session = open(c);
         session->selectPolygon(session->state, firstId(session, Kind::Point), 1);
         finish(session, FINISH_KEEP);
         return 0;
     },
     "selectPolygon: bad id: id of another kind of element", sim::Rule::ElementId},
    {"MadeUpId",
     [](int32_t, GlobalLookup, CommandInterface *c, void *) -> int32_t {
         EditSession *session = open(c);
         session->polygonTag(session->state, reinterpret_cast<ElementId>(uintptr_t{0x1000}), TAG_SURFACE);
         finish(session);
         return 0;
     },
     "polygonTag: bad id: not an element id of this host", sim::Rule::ElementId},
    {"LayerScopeOtherThanOne",
     [](int32_t, GlobalLookup, CommandInterface *c, void *) -> int32_t {
         EditSession *session = open(c);
         session->countPoints(session->state, 0, 1);
         finish(session);
         return 0;
     },
     "countPoints: layer scope 0", sim::Rule::ExpectedCall},
    {"BeginEditArguments",
     [](int32_t, GlobalLookup, CommandInterface *c, void *) -> int32_t {
         finish(c->beginEdit(0, 0, 2));
         return 0;
     },
     "beginEdit: arguments 0, 0, 2", sim::Rule::ExpectedCall},
    {"FinishCode",
     [](int32_t, GlobalLookup, CommandInterface *c, void *) -> int32_t {
         finish(open(c), 1);
         return 0;
     },
     "finishEdit: code 1", sim::Rule::ExpectedCall},
    {"FinishSelectionFlags",
     [](int32_t, GlobalLookup, CommandInterface *c, void *) -> int32_t {
         EditSession *session = open(c);
         session->finishEdit(session->state, FINISH_DISCARD, 1);
         return 0;
     },
     "finishEdit: selection flags 1", sim::Rule::ExpectedCall},
    {"ArgumentOfferedAsBuffer",
     [](int32_t, GlobalLookup, CommandInterface *c, void *) -> int32_t {
         HostValue clear[1] = {hostString("CLEAR")};
         clear[0].bufferLength = 16;
         c->executeCommand(c->handle, c->lookupCommand(c->handle, "SEL_POLYGON"), 1, clear, 1, nullptr);
         return 0;
     },
     "executeCommand: argument 0 offered as a buffer of 16 bytes", sim::Rule::ExpectedCall},
    {"StateSettingOtherThanSelectionMode",
     [](int32_t, GlobalLookup g, CommandInterface *, void *) -> int32_t {
         static_cast<StateQuery *>(g(GLOBAL_STATE_QUERY, 0))->selectionMode(1);
         return 0;
     },
     "selectionMode: setting 1", sim::Rule::ExpectedCall},
    {"SelectValue",
     [](int32_t, GlobalLookup, CommandInterface *c, void *) -> int32_t {
         EditSession *session = open(c);
         session->selectPolygon(session->state, firstId(session, Kind::Polygon), 2);
         finish(session, FINISH_KEEP);
         return 0;
     },
     "selectPolygon: select value 2", sim::Rule::ExpectedCall},
    {"ArgumentType",
     [](int32_t, GlobalLookup, CommandInterface *c, void *) -> int32_t {
         clearPolygons(c, 0, 1);
         return 0;
     },
     "executeCommand: argument 0 of type 0", sim::Rule::ExpectedCall},
    {"FastScanOnAnOldHost",
     [](int32_t, GlobalLookup, CommandInterface *c, void *) -> int32_t {
         EditSession *session = open(c);
         firstId(session, Kind::Polygon);
         finish(session);
         return 0;
     },
     "fastScanPolygons: not on a host of build 0, major version 0", sim::Rule::ReleaseMember, true},
    {"ResultTheHostDoesNotDefine", [](int32_t, GlobalLookup, CommandInterface *, void *) -> int32_t { return 7; },
     "activation: result 7", sim::Rule::Result},
    {"ScanInsideAScan",
     [](int32_t, GlobalLookup, CommandInterface *c, void *) -> int32_t {
         EditSession *session = open(c);
         auto scanAgain = [](void *data, const PolygonInfo *) -> int32_t {
             auto *inner = static_cast<EditSession *>(data);
             firstId(inner, Kind::Polygon);
             return 1;
         };
         session->scanPolygons(session->state, scanAgain, session, LAYER_SCOPE_FOREGROUND);
         finish(session);
         return 0;
     },
     "fastScanPolygons: inside another scan's callback", sim::Rule::ScanReentered},
    {"LayerScopeTheHostDoesNotDefine",
     [](int32_t, GlobalLookup, CommandInterface *c, void *) -> int32_t {
         EditSession *session = open(c);
         session->countPolygons(session->state, 9, 1);
         finish(session);
         return 0;
     },
     "countPolygons: layer scope 9", sim::Rule::Argument},
    {"ResultFiveTheHostDefines", [](int32_t, GlobalLookup, CommandInterface *, void *) -> int32_t { return 5; },
     "activation: result 5", sim::Rule::ExpectedCall},
    {"MemberOurCommandsDoNotCall",
     [](int32_t, GlobalLookup, CommandInterface *c, void *) -> int32_t {
         EditSession *session = open(c);
         session->pointInfo(session->state, firstId(session, Kind::Point));
         finish(session);
         return 0;
     },
     "EditSession.pointInfo: called; this project's commands do not call it", sim::Rule::ExpectedCall},
    {"EdgesOnAnOldHost",
     [](int32_t, GlobalLookup, CommandInterface *c, void *) -> int32_t {
         EditSession *session = open(c);
         session->countEdges(session->state, LAYER_SCOPE_FOREGROUND, 0);
         finish(session);
         return 0;
     },
     "countEdges: not on a host of build 0, major version 0", sim::Rule::ReleaseMember, true},
    {"CallFromAnotherThread",
     [](int32_t, GlobalLookup, CommandInterface *c, void *) -> int32_t {
         EditSession *session = open(c);
         std::thread([session] { session->countPolygons(session->state, LAYER_SCOPE_FOREGROUND, 0); }).join();
         finish(session);
         return 0;
     },
     "countPolygons: called from another thread than the activation's", sim::Rule::HostThread},
    {"FinishInsideAScan",
     [](int32_t, GlobalLookup, CommandInterface *c, void *) -> int32_t {
         EditSession *session = open(c);
         // The scan ends after the callback that finished its session.
         session->scanPolygons(
             session->state,
             [](void *data, const PolygonInfo *) -> int32_t {
                 finish(static_cast<EditSession *>(data));
                 return 0;
             },
             session, LAYER_SCOPE_FOREGROUND);
         return 0;
     },
     "finishEdit: inside a scan's callback", sim::Rule::ScanReentered},
    {"SelectionModeArgument",
     [](int32_t, GlobalLookup, CommandInterface *c, void *) -> int32_t {
         clearPolygons(c, HOST_VALUE_STRING, 0);
         return 0;
     },
     "executeCommand: selection mode 0", sim::Rule::ExpectedCall},
};

class Breach : public testing::TestWithParam<BreachCase> {};

// Under both sets of rules: with our commands' expected calls every breach
// is caught; with the host's rules alone, what any module is held to, only
// the breaches of the host's rules are.
TEST_P(Breach, IsCaught)
{
    const BreachCase &c = GetParam();
    for (sim::Checks checks : {sim::Checks::OurCommands, sim::Checks::HostRules}) {
        SCOPED_TRACE(checks == sim::Checks::HostRules ? "the host's rules" : "our commands' expected calls too");
        sim::Host host(
            support::MeshBuilder().polygon({.vertices = {0, 1, 2}}).polygon({.vertices = {2, 1, 3}}).build());
        host.setChecks(checks);
        if (c.oldHost) host.setProductWord(std::nullopt);
        sim::runActivation(c.routine, host);
        std::vector<std::string> expected;
        std::vector<sim::Rule> rules;
        if (c.breach != nullptr && (checks == sim::Checks::OurCommands || sim::isHostRule(c.rule))) {
            expected.push_back(c.breach);
            rules.push_back(c.rule);
        }
        EXPECT_EQ(host.breaches(), expected);
        EXPECT_EQ(host.breachRules(), rules);
        // Nothing handed out survives the activation, whatever the routine did.
        EXPECT_EQ(
            sim::runActivation([](int32_t, GlobalLookup, CommandInterface *, void *) -> int32_t { return 0; }, host),
            0);
        EXPECT_EQ(host.breaches(), expected);
    }
}

void PrintTo(const BreachCase &c, std::ostream *out) { *out << c.name; }

INSTANTIATE_TEST_SUITE_P(Rules, Breach, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<BreachCase> &param) { return std::string(param.param.name); });

// A rejected change is not made: breaking a rule never alters the mesh.
TEST(Breach, RefusedCallsChangeNothing)
{
    sim::Host host(support::MeshBuilder().polygon({.vertices = {0, 1, 2}, .selected = true}).build());
    for (const char *name : {"CommandDuringSession", "IdOfAnotherKind", "SelectValue"}) {
        for (const BreachCase &c : cases)
            if (std::string_view(c.name) == name) sim::runActivation(c.routine, host);
    }
    EXPECT_EQ(host.breaches().size(), 3u);
    EXPECT_EQ(support::selectedOf(host, Kind::Polygon), std::vector<uint32_t>{0});
}

// An id is this host's own: one kept from another host's run is refused.
ElementId keptId = nullptr;

TEST(Breach, IdOfAnotherHost)
{
    sim::Host first(support::MeshBuilder().polygon({.vertices = {0, 1, 2}}).build());
    sim::Host second(support::MeshBuilder().polygon({.vertices = {0, 1, 2}}).build());
    sim::runActivation(
        [](int32_t, GlobalLookup, CommandInterface *c, void *) -> int32_t {
            EditSession *session = open(c);
            keptId = firstId(session, Kind::Polygon);
            finish(session);
            return 0;
        },
        first);
    sim::runActivation(
        [](int32_t, GlobalLookup, CommandInterface *c, void *) -> int32_t {
            EditSession *session = open(c);
            session->selectPolygon(session->state, keptId, 1);
            finish(session, FINISH_KEEP);
            return 0;
        },
        second);
    EXPECT_TRUE(first.breaches().empty());
    EXPECT_EQ(second.breaches(), std::vector<std::string>{"selectPolygon: bad id: not an element id of this host"});
    EXPECT_TRUE(support::selectedOf(second, Kind::Polygon).empty());
}

// A session, or the command record, kept from one activation and used in
// the next: told as records of an earlier activation, whatever address the
// new ones have, and nothing is done.
EditSession *keptSession = nullptr;
CommandInterface *keptCommands = nullptr;
EditState keptState = nullptr;
CommandHandle keptHandle = nullptr;

TEST(Breach, RecordsOfAnEarlierActivation)
{
    sim::Host host(support::MeshBuilder().polygon({.vertices = {0, 1, 2}}).build());
    host.setChecks(sim::Checks::HostRules);
    sim::runActivation(
        [](int32_t, GlobalLookup, CommandInterface *c, void *) -> int32_t {
            keptCommands = c;
            keptHandle = c->handle;
            keptSession = open(c);
            keptState = keptSession->state;
            finish(keptSession);
            return 0;
        },
        host);
    EXPECT_NO_BREACHES(host);
    sim::runActivation(
        [](int32_t, GlobalLookup, CommandInterface *c, void *) -> int32_t {
            EditSession *session = open(c);
            keptSession->selectPolygon(keptSession->state, firstId(session, Kind::Polygon), 1);
            session->countPolygons(keptState, LAYER_SCOPE_FOREGROUND, 0);
            keptCommands->lookupCommand(keptCommands->handle, "SEL_POLYGON");
            c->lookupCommand(keptHandle, "SEL_POLYGON");
            finish(session, FINISH_KEEP);
            return 0;
        },
        host);
    EXPECT_EQ(host.breaches(),
              (std::vector<std::string>{"EditSession.selectPolygon: called through the record of an earlier activation",
                                        "countPolygons: the edit session of an earlier activation",
                                        "CommandInterface.lookupCommand: called through the record of an earlier "
                                        "activation",
                                        "lookupCommand: the command handle of an earlier activation"}));
    EXPECT_EQ(host.breachRules(), std::vector<sim::Rule>(4, sim::Rule::StaleRecord));
    EXPECT_TRUE(support::selectedOf(host, Kind::Polygon).empty());
}

// A thread the module left running that calls the host after the
// activation has returned: told to the host, when the next activation ends.
TEST(Breach, ACallFromAThreadLeftRunning)
{
    sim::Host host(support::MeshBuilder().polygon({.vertices = {0, 1, 2}}).build());
    static GlobalLookup keptLookup;
    sim::runActivation(
        [](int32_t, GlobalLookup g, CommandInterface *, void *) -> int32_t {
            keptLookup = g;
            return 0;
        },
        host);
    std::thread([] { EXPECT_EQ(keptLookup(GLOBAL_PRODUCT_INFO, 0), nullptr); }).join();
    EXPECT_EQ(host.breaches(),
              std::vector<std::string>{"global: called when no activation is running, from a thread left running"});
    EXPECT_EQ(host.breachRules(), std::vector<sim::Rule>{sim::Rule::HostThread});
}

// The edge members on an old host are a breach but in edges mode, or in a
// mode no release gives, which a module may take for the edges.
TEST(Breach, EdgesOnAnOldHostInEdgesModeOrAModeOfNoRelease)
{
    for (int32_t mode : {SELECTION_MODE_POLYGONS, SELECTION_MODE_EDGES, 7}) {
        SCOPED_TRACE(mode);
        sim::Host host(support::MeshBuilder().polygon({.vertices = {0, 1, 2}}).build());
        host.setProductWord(std::nullopt);
        host.setSelectionMode(mode);
        host.setChecks(sim::Checks::HostRules);
        sim::runActivation(
            [](int32_t, GlobalLookup, CommandInterface *c, void *) -> int32_t {
                EditSession *session = open(c);
                session->countEdges(session->state, LAYER_SCOPE_FOREGROUND, 0);
                finish(session);
                return 0;
            },
            host);
        EXPECT_EQ(host.breaches().size(), mode == SELECTION_MODE_POLYGONS ? 1u : 0u) << support::describeBreaches(host);
    }
}

}  // namespace

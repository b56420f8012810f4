// What the simulated host does with a mesh, as later tests rely on it:
// edge derivation and order, foreground scoping, session keep and discard,
// the selection commands, and the count fault.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>

#include "platform/platform.h"
#include "tests/support/sim_support.h"

namespace {

using sim::Kind;
using sim::PolygonType;

// What the routines below saw, read back by the tests.
struct Seen {
    std::map<ElementId, uint32_t> pointIndex;  // point id -> index, from a fast point scan
    std::vector<std::pair<uint32_t, uint32_t>> edges;
    std::vector<uint32_t> polygonsVisited;  // vertex counts, in scan order
    std::vector<int32_t> numbers;
    std::vector<uint32_t> flags;
    std::vector<const char *> texts;  // the pointers, compared only, never read after the run
    std::vector<std::string> copies;  // what they held, copied during the run
};
Seen seen;

int32_t recordPoint(void *, ElementId id)
{
    auto index = static_cast<uint32_t>(seen.pointIndex.size());
    seen.pointIndex.emplace(id, index);
    return 0;
}

int32_t recordEdge(void *, const EdgeInfo *info)
{
    seen.edges.emplace_back(seen.pointIndex.at(info->first), seen.pointIndex.at(info->second));
    return 0;
}

int32_t recordPolygon(void *, const PolygonInfo *info)
{
    seen.polygonsVisited.push_back(static_cast<uint32_t>(info->vertexCount));
    return 0;
}

int32_t walkEdges(int32_t, GlobalLookup, CommandInterface *commands, void *)
{
    EditSession *session = commands->beginEdit(0, 0, EDIT_OPTIONS_SELECTION);
    session->fastScanPoints(session->state, recordPoint, nullptr, 1, 0);
    session->scanEdges(session->state, recordEdge, nullptr, 1);
    seen.numbers.push_back(session->countEdges(session->state, 1, 0));
    session->finishEdit(session->state, FINISH_DISCARD, 0);
    return 0;
}

TEST(MeshSemantics, EdgesFollowFirstAppearanceWithTheClosingPairLast)
{
    seen = {};
    sim::Host host(support::MeshBuilder()
                       .polygon({.vertices = {0, 1, 2, 3}})
                       .polygon({.vertices = {3, 2, 4}})  // (3,2) is met again
                       .polygon({.vertices = {5, 5, 6}})  // a repeated neighbour makes no edge
                       .polygon({.vertices = {6, 7}})     // two vertices: one edge
                       .build());
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{0, 1}, {1, 2}, {2, 3}, {3, 0},
                                                                 {2, 4}, {4, 3}, {5, 6}, {6, 7}};
    EXPECT_EQ(sim::runActivation(walkEdges, host), 0);
    EXPECT_NO_BREACHES(host);
    EXPECT_EQ(seen.edges, expected);
    EXPECT_EQ(seen.numbers, std::vector<int32_t>{8});
    ASSERT_EQ(host.mesh().edgeCount(), expected.size());
    for (uint32_t e = 0; e < expected.size(); ++e) EXPECT_EQ(host.mesh().edgePoints(e), expected[e]);
    EXPECT_EQ(host.mesh().findEdge(3, 2), std::optional<uint32_t>(2));
    EXPECT_EQ(host.mesh().findEdge(0, 2), std::nullopt);

    // A polygon added later brings its new edges after the old ones, which
    // keep their numbers and their selection.
    host.mesh().setSelected(Kind::Edge, 4, true);
    host.mesh().addPoint(8.0f, 0.0f, 0.0f);
    host.mesh().addPolygon({.vertices = {2, 4, 8, 0}});
    ASSERT_EQ(host.mesh().edgeCount(), expected.size() + 3);
    EXPECT_EQ(host.mesh().edgePoints(8), (std::pair<uint32_t, uint32_t>{4, 8}));
    EXPECT_EQ(host.mesh().edgePoints(10), (std::pair<uint32_t, uint32_t>{0, 2}));
    EXPECT_EQ(host.mesh().selected(Kind::Edge), std::vector<uint32_t>{4});
}

int32_t countAndScanPolygons(int32_t, GlobalLookup, CommandInterface *commands, void *)
{
    EditSession *session = commands->beginEdit(0, 0, EDIT_OPTIONS_SELECTION);
    seen.numbers.push_back(session->countPolygons(session->state, 1, 0));
    seen.numbers.push_back(session->countPolygons(session->state, 1, COUNT_MODE_SELECTED));
    seen.numbers.push_back(session->countPoints(session->state, 1, 0));
    session->scanPolygons(session->state, recordPolygon, nullptr, 1);
    session->finishEdit(session->state, FINISH_DISCARD, 0);
    return 0;
}

int32_t selectFacesThenClearPoints(int32_t, GlobalLookup, CommandInterface *commands, void *)
{
    HostValue set[2] = {hostString("SET"), hostString("FACE")};
    commands->executeCommand(commands->handle, commands->lookupCommand(commands->handle, "SEL_POLYGON"), 2, set, 1,
                             nullptr);
    HostValue clear[1] = {hostString("CLEAR")};
    commands->executeCommand(commands->handle, commands->lookupCommand(commands->handle, "SEL_POINT"), 1, clear, 1,
                             nullptr);
    return 0;
}

// Layer 1 is the foreground: counts, scans and host commands see only it.
TEST(MeshSemantics, ForegroundLayersScopeCountsScansAndCommands)
{
    seen = {};
    sim::Mesh mesh = support::MeshBuilder()
                         .points(2, true, 0)  // points 0, 1: background, selected
                         .points(3, true, 1)  // points 2-4: foreground, selected
                         .polygon({.vertices = {0, 1, 2}, .selected = true, .layer = 0})
                         .polygon({.vertices = {2, 3, 4}, .layer = 1})
                         .polygon({.vertices = {2, 3, 4, 0}, .selected = true, .layer = 1})
                         .polygon({.vertices = {4, 3, 2}, .type = PolygonType::Patch, .layer = 1})
                         .polygon({.vertices = {0, 1, 3}, .layer = 0})
                         .foreground({1})
                         .build();
    sim::Host host(std::move(mesh));
    EXPECT_EQ(sim::runActivation(countAndScanPolygons, host), 0);
    EXPECT_EQ(seen.numbers, (std::vector<int32_t>{3, 1, 3}));
    EXPECT_EQ(seen.polygonsVisited, (std::vector<uint32_t>{3, 4, 3}));

    EXPECT_EQ(sim::runActivation(selectFacesThenClearPoints, host), 0);
    EXPECT_NO_BREACHES(host);
    EXPECT_EQ(support::selectedOf(host, Kind::Polygon), (std::vector<uint32_t>{0, 1, 2}))
        << "the background face 4 stays unselected, the background polygon 0 stays selected";
    EXPECT_EQ(support::selectedOf(host, Kind::Point), (std::vector<uint32_t>{0, 1}));

    // The selected count a module is given, asked of the mesh; an edge is in
    // the layer of the polygon that first makes it.
    sim::Mesh &after = host.mesh();
    EXPECT_EQ(after.selectedInForeground(Kind::Point), 0u);
    EXPECT_EQ(after.selectedInForeground(Kind::Polygon), 2u);
    EXPECT_EQ(after.selectedInForeground(Kind::Edge), 0u);
    after.setSelected(Kind::Edge, after.findEdge(0, 1).value(), true);  // made by polygon 0, in layer 0
    after.setSelected(Kind::Edge, after.findEdge(2, 3).value(), true);  // made by polygon 1, in layer 1
    EXPECT_EQ(after.selectedInForeground(Kind::Edge), 1u);
}

// The ids of every polygon in the foreground, in scan order.
std::vector<ElementId> polygonIds(EditSession *session)
{
    std::vector<ElementId> ids;
    session->fastScanPolygons(
        session->state,
        [](void *data, ElementId id) -> int32_t {
            static_cast<std::vector<ElementId> *>(data)->push_back(id);
            return 0;
        },
        &ids, 1, 0);
    return ids;
}

// Selects polygon 1, reads its flags during the session, then finishes with the code in seen.numbers[0].
int32_t selectThenFinish(int32_t, GlobalLookup, CommandInterface *commands, void *)
{
    EditSession *session = commands->beginEdit(0, 0, EDIT_OPTIONS_SELECTION);
    std::vector<ElementId> ids = polygonIds(session);
    session->selectPolygon(session->state, ids[1], 1);
    session->selectPolygon(session->state, ids[0], 0);
    seen.flags.push_back(session->polygonFlags(session->state, ids[1]));
    seen.flags.push_back(session->polygonFlags(session->state, ids[0]));
    seen.numbers.push_back(session->countPolygons(session->state, 1, COUNT_MODE_SELECTED));
    session->finishEdit(session->state, seen.numbers[0], 0);
    return 0;
}

TEST(MeshSemantics, SessionChangesApplyOnKeepOnlyAndReadsSeeTheStart)
{
    struct Case {
        int32_t code;
        std::vector<uint32_t> selectedAfter;
    };
    for (const Case &c : {Case{FINISH_KEEP, {1}}, Case{FINISH_DISCARD, {0}}}) {
        SCOPED_TRACE(c.code);
        seen = {};
        seen.numbers.push_back(c.code);
        sim::Host host(support::MeshBuilder()
                           .polygon({.vertices = {0, 1, 2}, .selected = true})
                           .polygon({.vertices = {1, 2, 3}})
                           .build());
        EXPECT_EQ(sim::runActivation(selectThenFinish, host), 0);
        EXPECT_NO_BREACHES(host);
        EXPECT_EQ(seen.flags, (std::vector<uint32_t>{0, ELEMENT_SELECTED}));
        EXPECT_EQ(seen.numbers[1], 1);
        EXPECT_EQ(support::selectedOf(host, Kind::Polygon), c.selectedAfter);
    }
}

int32_t countSelectedAndVisit(int32_t, GlobalLookup, CommandInterface *commands, void *)
{
    EditSession *session = commands->beginEdit(0, 0, EDIT_OPTIONS_SELECTION);
    seen.numbers.push_back(session->countPolygons(session->state, 1, COUNT_MODE_SELECTED));
    seen.numbers.push_back(session->countPolygons(session->state, 1, 0));
    int32_t visited = 0;
    session->fastScanPolygons(
        session->state,
        [](void *data, ElementId) -> int32_t {
            ++*static_cast<int32_t *>(data);
            return 0;
        },
        &visited, 1, 1);
    seen.numbers.push_back(visited);
    session->finishEdit(session->state, FINISH_DISCARD, 0);
    return 0;
}

TEST(MeshSemantics, CountSkewChangesOnlyTheSelectedCount)
{
    seen = {};
    sim::Host host(support::MeshBuilder()
                       .polygon({.vertices = {0, 1, 2}, .selected = true})
                       .polygon({.vertices = {1, 2, 3}})
                       .build());
    host.setCountSkew(Kind::Polygon, -1);
    EXPECT_EQ(sim::runActivation(countSelectedAndVisit, host), 0);
    EXPECT_EQ(seen.numbers, (std::vector<int32_t>{0, 2, 1}));
}

int32_t openTwoSessions(int32_t, GlobalLookup, CommandInterface *commands, void *)
{
    for (int i = 0; i < 2; ++i) {
        EditSession *session = commands->beginEdit(0, 0, EDIT_OPTIONS_SELECTION);
        seen.numbers.push_back(session != nullptr ? 1 : 0);
        if (session != nullptr) session->finishEdit(session->state, FINISH_DISCARD, 0);
    }
    return 0;
}

TEST(MeshSemantics, FailBeginEditCountsFromTheNextCall)
{
    seen = {};
    sim::Host host;
    host.failBeginEdit(2);
    EXPECT_EQ(sim::runActivation(openTwoSessions, host), 0);
    EXPECT_EQ(sim::runActivation(openTwoSessions, host), 0);
    EXPECT_NO_BREACHES(host);
    EXPECT_EQ(seen.numbers, (std::vector<int32_t>{1, 0, 1, 1}));
}

// "SEL_POLYGON" "SET" "SURFACE" name: the name compared as given on builds
// up to 2285, in the ANSI code page above.
const char *surfaceArgument = nullptr;
int32_t setSurface(int32_t, GlobalLookup, CommandInterface *commands, void *)
{
    HostValue args[3] = {hostString("SET"), hostString("SURFACE"), hostString(surfaceArgument)};
    commands->executeCommand(commands->handle, commands->lookupCommand(commands->handle, "SEL_POLYGON"), 3, args, 1,
                             nullptr);
    return 0;
}

bool platformConvertsToAnsi()
{
    PlatformWideChar wide[8];
    char narrow[8];
    if (MultiByteToWideChar(CP_UTF8, 0, "Caf\xC3\xA9", -1, wide, 8) <= 0) return false;
    return WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, 8, nullptr, nullptr) > 0;
}

TEST(MeshSemantics, SurfaceNamesAreComparedInTheCodePageOfTheBuild)
{
    struct Case {
        int32_t build;
        const char *argument;
        bool needsConversion;  // the row holds only where the platform converts
        std::vector<uint32_t> selectedAfter;
    };
    const char *utf8 = "Caf\xC3\xA9";
    const char *ansi = "Caf\xE9";  // the same name in code page 1252
    const std::vector<Case> cases = {
        {2285, utf8, false, {0, 2}}, {2285, ansi, false, {}},    {2286, utf8, false, {}},
        {2286, ansi, true, {0, 2}},  {2286, "Plain", true, {1}}, {2285, "plain", false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.build) + " " + c.argument);
        if (c.needsConversion && !platformConvertsToAnsi()) continue;
        sim::Host host(support::MeshBuilder()
                           .polygon({.vertices = {0, 1, 2}, .surface = utf8})
                           .polygon({.vertices = {0, 1, 3}, .surface = "Plain"})
                           .polygon({.vertices = {0, 1, 4}, .surface = utf8})
                           .build());
        host.setAnsiCodePage(1252);
        host.setProductWord(sim::Host::productWord(c.build, 11));
        surfaceArgument = c.argument;
        EXPECT_EQ(sim::runActivation(setSurface, host), 0);
        EXPECT_NO_BREACHES(host);
        EXPECT_EQ(support::selectedOf(host, Kind::Polygon), c.selectedAfter);
        ASSERT_EQ(host.journal().size(), 1u);
        EXPECT_EQ(host.journal()[0].args[2], std::optional<std::string>(c.argument));
    }
}

// polygonTag for every polygon, then the surface names of a classic scan.
int32_t readTexts(int32_t, GlobalLookup, CommandInterface *commands, void *)
{
    EditSession *session = commands->beginEdit(0, 0, EDIT_OPTIONS_SELECTION);
    std::vector<ElementId> ids = polygonIds(session);
    for (ElementId id : ids) seen.texts.push_back(session->polygonTag(session->state, id, TAG_SURFACE));
    session->scanPolygons(
        session->state,
        [](void *, const PolygonInfo *info) -> int32_t {
            seen.texts.push_back(info->surface);
            return 0;
        },
        nullptr, 1);
    session->finishEdit(session->state, FINISH_DISCARD, 0);
    for (const char *text : seen.texts) seen.copies.emplace_back(text != nullptr ? text : "(null)");
    return 0;
}

sim::Mesh namedMesh()
{
    return support::MeshBuilder()
        .polygon({.vertices = {0, 1, 2}, .surface = "A", .color = "A"})
        .polygon({.vertices = {0, 1, 3}, .surface = "B"})
        .polygon({.vertices = {0, 1, 4}, .surface = "A"})
        .polygon({.vertices = {0, 1, 5}})
        .build();
}

// One copy per distinct name for the whole activation, shared by polygonTag
// and the classic scan's surface names.
TEST(MeshSemantics, TextsAreHandedOutOncePerDistinctName)
{
    seen = {};
    sim::Host host(namedMesh());
    EXPECT_EQ(sim::runActivation(readTexts, host), 0);
    EXPECT_NO_BREACHES(host);
    ASSERT_EQ(seen.texts.size(), 8u);
    EXPECT_EQ(seen.copies, (std::vector<std::string>{"A", "B", "A", "(null)", "A", "B", "A", "(null)"}))
        << "and still readable after finishEdit";
    EXPECT_EQ(seen.texts[0], seen.texts[2]);
    EXPECT_EQ(seen.texts[3], nullptr);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(seen.texts[4 + i], seen.texts[i]) << "polygon " << i;
    EXPECT_EQ(host.elementCalls("polygonTag"), 4u);
}

#if defined(__SANITIZE_ADDRESS__)
// A module that keeps a borrowed text past its activation reads freed memory.
TEST(MeshSemanticsDeathTest, ATextKeptPastTheActivationIsFreed)
{
    seen = {};
    sim::Host host(namedMesh());
    sim::runActivation(readTexts, host);
    const char *kept = seen.texts[0];
    EXPECT_DEATH(
        {
            volatile char first = kept[0];
            (void)first;
        },
        "heap-use-after-free");
}
#endif

}  // namespace

namespace {

// One host command, as the row of the table below gives it.
struct CommandCase {
    const char *command;
    std::vector<const char *> args;
    std::vector<uint32_t> selectedAfter;  // polygons; polygon 1 is selected before
    const char *journaledAs;
    const char *notServed = nullptr;  // what the host notes it does not serve, if anything
};
const CommandCase *commandCase = nullptr;

int32_t runCommandCase(int32_t, GlobalLookup, CommandInterface *commands, void *)
{
    std::vector<HostValue> args;
    for (const char *text : commandCase->args) args.push_back(hostString(text));
    commands->executeCommand(commands->handle, commands->lookupCommand(commands->handle, commandCase->command),
                             static_cast<int32_t>(args.size()), args.data(), 1, nullptr);
    return 0;
}

TEST(MeshSemantics, SelectionCommandsAddToTheSelection)
{
    const std::vector<CommandCase> cases = {
        {"SEL_POLYGON", {"SET", "SURFACE", "Metal"}, {0, 1, 3}, "SEL_POLYGON"},
        {"SEL_POLYGON", {"SET", "SURFACE", "metal"}, {1}, "SEL_POLYGON"},
        {"SEL_POLYGON", {"SET", "SURFACE", nullptr}, {1}, "SEL_POLYGON"},
        {"SEL_POLYGON", {"SET", "PART", "Wheel"}, {1, 2}, "SEL_POLYGON"},
        {"SEL_POLYGON", {"SET", "PART", nullptr}, {0, 1, 3}, "SEL_POLYGON"},
        {"SEL_POLYGON", {"SET", "FACE"}, {0, 1, 2}, "SEL_POLYGON"},
        {"SEL_POLYGON", {"SET", "PATCH"}, {1, 3}, "SEL_POLYGON"},
        {"SEL_POLYGON", {"SET"}, {0, 1, 2, 3, 4}, "SEL_POLYGON"},
        {"SEL_POLYGON", {"CLEAR"}, {}, "SEL_POLYGON"},
        {"SEL_POINT", {"CLEAR"}, {1}, "SEL_POINT"},
        {"SEL_POLYGON",
         {"SET", "NOSUCHTEST"},
         {1},
         "SEL_POLYGON",
         "host command SEL_POLYGON SET NOSUCHTEST: not a form the simulated host runs"},
        {"SEL_ALL",
         {"SET"},
         {1},
         "",
         "host command \"SEL_ALL\": the simulated host runs only SEL_POINT, SEL_POLYGON and SEL_EDGE"},
    };
    for (const CommandCase &c : cases) {
        std::string label = c.command;
        for (const char *arg : c.args) label += std::string(" ") + (arg ? arg : "(null)");
        SCOPED_TRACE(label);
        sim::Host host(support::MeshBuilder()
                           .polygon({.vertices = {0, 1, 2}, .surface = "Metal"})
                           .polygon({.vertices = {1, 2, 3},
                                     .type = PolygonType::Patch,
                                     .surface = "Glass",
                                     .part = "Wheel",
                                     .selected = true})
                           .polygon({.vertices = {2, 3, 4}, .surface = "Glass", .part = "Wheel"})
                           .polygon({.vertices = {3, 4, 5}, .type = PolygonType::Patch, .surface = "Metal"})
                           // No surface: what an absent surface name would select, were it taken for a part's.
                           .polygon({.vertices = {4, 5, 6}, .type = PolygonType::Other, .part = "Door"})
                           .build());
        host.setProductWord(sim::Host::productWord(2285, 11));
        commandCase = &c;
        EXPECT_EQ(sim::runActivation(runCommandCase, host), 0);
        EXPECT_TRUE(host.breaches().empty()) << support::describeBreaches(host);
        EXPECT_EQ(host.notServed(), c.notServed ? std::vector<std::string>{c.notServed} : std::vector<std::string>{});
        EXPECT_EQ(support::selectedOf(host, Kind::Polygon), c.selectedAfter);
        ASSERT_EQ(host.journal().size(), 1u);
        EXPECT_EQ(host.journal()[0].name, c.journaledAs);
        ASSERT_EQ(host.journal()[0].args.size(), c.args.size());
        for (size_t i = 0; i < c.args.size(); ++i)
            EXPECT_EQ(host.journal()[0].args[i], c.args[i] ? std::optional<std::string>(c.args[i]) : std::nullopt);
    }
}

// A host prepared before its first command (Host::prepare) runs every
// command as one that builds its indices, change arrays and edges inside
// the command: the same result, host commands, messages, dialogs, calls and
// selections, in every mode a command serves.
struct PreparedCase {
    const char *command;
    int32_t mode;
    int32_t answer;         // typed into the dialog, then Enter; 0: no dialog
    size_t selectedInMode;  // elements of the mode selected afterwards
};

sim::Mesh preparedMesh()
{
    sim::Mesh mesh =
        support::MeshBuilder()
            .polygon({.vertices = {0, 1, 2, 3}, .surface = "Metal", .part = "Door", .color = "Red", .selected = true})
            .polygon({.vertices = {1, 4, 5, 2}, .type = PolygonType::Patch, .surface = "Metal"})
            .polygon({.vertices = {4, 6, 7, 5}, .surface = "Glass", .part = "Door", .color = "Red"})
            .polygon({.vertices = {6, 8, 9, 7}, .type = PolygonType::Patch, .surface = "Glass", .color = "Blue"})
            .polygon({.vertices = {8, 10, 11, 10}, .surface = "Rubber"})
            .polygon({.vertices = {12, 13, 14}, .surface = "Metal", .part = "Door", .layer = 1})
            .build();
    mesh.setSelected(Kind::Point, 3, true);
    return mesh;
}

struct RunRecord {
    int32_t result = -1;
    std::vector<sim::JournalEntry> journal;
    std::vector<std::string> trace, messages;
    std::vector<int32_t> answered;
    std::array<std::vector<uint32_t>, 3> selected;
};

RunRecord runOnce(const PreparedCase &c, bool prepare)
{
    std::unique_ptr<sim::Module> module = support::loadModule();  // the random generator at its seeds
    RunRecord run;
    if (!module) return run;
    sim::Host host(preparedMesh());
    host.setSelectionMode(c.mode);
    if (c.answer != 0) host.queueDialog({support::type(c.answer), support::key(13)});
    if (prepare) host.prepare();
    run.result = support::runClean(*module, c.command, host);
    run.journal = host.journal();
    run.trace = host.trace();
    for (const sim::Message &message : host.messages())
        run.messages.push_back(message.text + "|" + message.detail.value_or(""));
    for (const sim::DialogRecord &dialog : host.dialogs()) run.answered.push_back(dialog.answered);
    for (Kind kind : {Kind::Point, Kind::Polygon, Kind::Edge})
        run.selected[static_cast<size_t>(kind)] = support::selectedOf(host, kind);
    return run;
}

TEST(MeshSemantics, APreparedHostRunsEveryCommandAsAnUnpreparedOne)
{
    const PreparedCase cases[] = {
        {"TrovaSurf", SELECTION_MODE_POLYGONS, 0, 2},  {"TrovaPart", SELECTION_MODE_POLYGONS, 0, 2},
        {"TrovaColor", SELECTION_MODE_POLYGONS, 0, 2}, {"TrovaFace", SELECTION_MODE_POLYGONS, 0, 3},
        {"TrovaSubP", SELECTION_MODE_POLYGONS, 0, 3},  {"Sel_IrregulaPol", SELECTION_MODE_POLYGONS, 0, 1},
        {"RandomDeSel", SELECTION_MODE_POINTS, 5, 5},  {"RandomDeSel", SELECTION_MODE_POLYGONS, 3, 3},
        {"RandomDeSel", SELECTION_MODE_EDGES, 4, 4},   {"DeSelectsAll", SELECTION_MODE_EDGES, 0, 0},
        {"DeSelectsCur", SELECTION_MODE_POINTS, 0, 0},
    };
    const Kind kindOfMode[] = {Kind::Point, Kind::Polygon, Kind::Polygon, Kind::Edge};
    for (const PreparedCase &c : cases) {
        SCOPED_TRACE(std::string(c.command) + " in mode " + std::to_string(c.mode));
        RunRecord plain = runOnce(c, false), prepared = runOnce(c, true);
        EXPECT_EQ(prepared.result, 0);
        EXPECT_EQ(prepared.result, plain.result);
        EXPECT_EQ(prepared.trace, plain.trace);
        ASSERT_EQ(prepared.journal.size(), plain.journal.size());
        for (size_t i = 0; i < plain.journal.size(); ++i) {
            EXPECT_EQ(prepared.journal[i].name, plain.journal[i].name);
            EXPECT_EQ(prepared.journal[i].args, plain.journal[i].args);
        }
        EXPECT_EQ(prepared.messages, plain.messages);
        EXPECT_EQ(prepared.answered, plain.answered);
        EXPECT_EQ(prepared.selected, plain.selected);
        EXPECT_EQ(prepared.selected[static_cast<size_t>(kindOfMode[c.mode])].size(), c.selectedInMode);
    }
}

// Polygons added after prepare are found by the indices built then.
TEST(MeshSemantics, APolygonAddedAfterPrepareIsSelectedByName)
{
    sim::Host host(preparedMesh());
    host.prepare();
    host.mesh().addPolygon({.vertices = {0, 2, 3}, .type = PolygonType::Patch, .surface = "Metal"});
    EXPECT_EQ(support::runClean("TrovaSurf", host), 0);
    EXPECT_EQ(support::selectedOf(host, Kind::Polygon), (std::vector<uint32_t>{0, 1, 6}));
    host.clearRecords();
    host.mesh().clearSelection(Kind::Polygon);
    EXPECT_EQ(support::runClean("TrovaSubP", host), 0);
    EXPECT_EQ(support::selectedOf(host, Kind::Polygon), (std::vector<uint32_t>{1, 3, 6}));
}

}  // namespace

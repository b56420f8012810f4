// What the simulated host serves of an edit session beyond the selection:
// the reads of one element, the lists and iterators, the data areas, the
// layer scopes, and the geometry edits of a modify session with the host's
// rules for them; and evaluate and the state query of the command interface.
// Each routine below runs as a command would, on the host's rules alone
// (what a module of another kind is held to).
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/sim_support.h"

namespace {

using sim::Kind;

// EDIT_OPTION_MODIFY is the bit that admits geometry edits. The case WithoutTheModifyOption below
// opens its session with EDIT_SCOPE_DIRECT alone, and its movePoint is refused.
constexpr int32_t modify = EDIT_OPTION_MODIFY | EDIT_SCOPE_DIRECT;

// The routine of the running test, and what it reports back.
std::function<void(GlobalLookup, CommandInterface *)> body;
// Emptied at the start of every run, so a test that runs two routines must check the first one's
// lines before starting the second.
std::vector<std::string> said;

// The activation takes a plain function, which can carry no captures, so the routine reaches it
// through the global body. The 0 returned does not depend on what the routine found; a test judges
// by said, the host's records and the mesh.
int32_t runBody(int32_t, GlobalLookup globalLookup, CommandInterface *commands, void *)
{
    body(globalLookup, commands);
    return 0;
}

// Runs the routine once on the host, with the host's rules alone.
void run(sim::Host &host, std::function<void(GlobalLookup, CommandInterface *)> routine)
{
    // Set before the activation starts, so that the first call of the routine is already held to
    // these rules.
    host.setChecks(sim::Checks::HostRules);
    body = std::move(routine);
    said.clear();
    sim::runActivation(runBody, host);
}

// Gives the ids in the order of the scan. The tests index the result as they would the mesh: in
// twoTriangles the foreground holds points 0 to 3 and polygons 0 and 1, so points[1] is mesh point
// 1. With a wider scope or another mesh the two numberings need not agree.
std::vector<ElementId> idsOf(EditSession *s, Kind kind, int32_t scope = LAYER_SCOPE_FOREGROUND)
{
    std::vector<ElementId> ids;
    // The lambda captures nothing, so it converts to the function pointer the scan wants; the
    // vector travels through the data pointer instead. Returning 0 lets the scan go on to the next
    // element.
    auto keep = [](void *data, ElementId id) -> int32_t {
        static_cast<std::vector<ElementId> *>(data)->push_back(id);
        return 0;
    };
    // The last argument, 0, takes unselected elements as well. A kind that none of the three lines
    // names would give an empty list, not an error.
    if (kind == Kind::Point) s->fastScanPoints(s->state, keep, &ids, scope, 0);
    if (kind == Kind::Polygon) s->fastScanPolygons(s->state, keep, &ids, scope, 0);
    if (kind == Kind::Edge) s->fastScanEdges(s->state, keep, &ids, scope, 0);
    return ids;
}

// The cast cuts towards zero, so 0.9 and -0.9 both show as 0. Use it for coordinates that are
// whole numbers, as those in these tests are.
std::string position(const double *xyz)
{
    return std::to_string(static_cast<int>(xyz[0])) + "," + std::to_string(static_cast<int>(xyz[1])) + "," +
           std::to_string(static_cast<int>(xyz[2]));
}

// Two triangles on a shared edge, the first selected, in layer 0; a third in layer 1, the background.
sim::Mesh twoTriangles()
{
    // Points 0 to 3 lie in layer 0 and 4 to 6 in layer 1, counted from 0 as the mesh does; the
    // session and its messages call these layers 1 and 2. The shared edge runs between points 1
    // and 2. The second triangle is given no surface, which the test of the discarded session
    // relies on.
    sim::Mesh mesh = support::MeshBuilder()
                         .polygon({.vertices = {0, 1, 2}, .surface = "Skin", .part = "Arm", .selected = true})
                         .polygon({.vertices = {2, 1, 3}, .type = sim::PolygonType::Patch})
                         .polygon({.vertices = {4, 5, 6}, .layer = 1})
                         .build();
    // Point 1 is a corner of both foreground triangles, so removing it takes both along, and it is
    // the one point a selected-only iterator should find.
    mesh.setSelected(Kind::Point, 1, true);
    return mesh;
}

// The expected numbers follow from twoTriangles. Point 1 has the edges to 0, 2 and 3, and point 2
// those to 0, 1 and 3, hence 3 each. Flags 1 on point 1 and polygon 0 is the selection both were
// given.
TEST(EditSession, ReadsOfOneElementGiveItsRecordListsAndNeighbours)
{
    sim::Host host(twoTriangles());
    run(host, [](GlobalLookup, CommandInterface *c) {
        EditSession *s = c->beginEdit(0, 0, EDIT_OPTIONS_SELECTION);
        std::vector<ElementId> points = idsOf(s, Kind::Point), polygons = idsOf(s, Kind::Polygon);
        std::vector<ElementId> edges = idsOf(s, Kind::Edge);
        const PointInfo *point = s->pointInfo(s->state, points[1]);
        said.push_back("point " + position(point->position) + " layer " + std::to_string(point->layer) + " flags " +
                       std::to_string(point->flags) + " edges " + std::to_string(point->edgeCount));
        const PolygonInfo *polygon = s->polygonInfo(s->state, polygons[0]);
        said.push_back(std::string("polygon ") + polygon->surface + " " + std::to_string(polygon->vertexCount) +
                       (polygon->vertices[2] == points[2] ? " third vertex point 2" : " wrong vertex") + " flags " +
                       std::to_string(polygon->flags));
        said.push_back("type " + std::to_string(s->polygonType(s->state, polygons[1]) == POLYGON_PATCH));
        // The points are named as 2, 1, while the first triangle passes them as 1, 2 and the
        // second as 2, 1. One edge serves both windings, so its polygon count is 2.
        const EdgeInfo *edge = s->edgeInfo(s->state, s->edgeBetweenPoints(s->state, points[2], points[1]));
        said.push_back("edge between 1 and 2 along " + std::to_string(edge->polygonCount) + " polygons");
        // Receives the address of the list in each of the three calls below. What is checked is
        // the count returned, not the list's contents.
        const ElementId *list = nullptr;
        said.push_back("polygon 1 has " + std::to_string(s->polygonPoints(s->state, polygons[1], &list)) + " points");
        said.push_back("point 2 has " + std::to_string(s->pointEdges(s->state, points[2], &list)) + " edges");
        said.push_back("edge 0 of " + std::to_string(s->edgePolygons(s->state, edges[0], &list)) + " polygon");
        // Starts at a value that point 3 does not have, so a call that wrote nothing would show as
        // 9,9,9.
        double at[3] = {9, 9, 9};
        s->pointPosition(s->state, points[3], at);
        said.push_back("point 3 at " + position(at));
        double normal[3] = {};
        said.push_back("normal " + std::to_string(s->polygonNormal(s->state, polygons[0], normal)) + " z " +
                       std::to_string(static_cast<int>(normal[2])));
        said.push_back("layers " + std::to_string(s->polygonLayer(s->state, polygons[0])) + " " +
                       std::to_string(s->pointLayer(s->state, points[0])));
        // Edge 0 is the first side of polygon 0, from point 0 to point 1. The second triangle does
        // not touch point 0, which is why this edge has a single polygon.
        said.push_back("edge ends " + std::to_string(s->edgeFirstPoint(s->state, edges[0]) == points[0] &&
                                                     s->edgeSecondPoint(s->state, edges[0]) == points[1]));
        said.push_back("surface " + std::string(s->polygonSurface(s->state, polygons[0])));
        s->finishEdit(s->state, FINISH_DISCARD, 0);
    });
    EXPECT_NO_BREACHES(host);
    // Points at x = their index; layers numbered from 1; the normal of a
    // triangle in the plane y = z = 0 is none.
    EXPECT_EQ(said, (std::vector<std::string>{"point 1,0,0 layer 1 flags 1 edges 3",
                                              "polygon Skin 3 third vertex point 2 flags 1", "type 1",
                                              "edge between 1 and 2 along 2 polygons", "polygon 1 has 3 points",
                                              "point 2 has 3 edges", "edge 0 of 1 polygon", "point 3 at 3,0,0",
                                              "normal 0 z 0", "layers 1 1", "edge ends 1", "surface Skin"}));
}

TEST(EditSession, ANormalIsOfUnitLengthAlongTheWindingsAxis)
{
    // Needs points off one line, which MeshBuilder does not give here. The sides (2,0,0) and
    // (0,2,0) have the cross product (0,0,4); the expected 0,0,1 therefore shows both that the
    // length was brought to 1 and that the winding 0, 1, 2 points along +z.
    sim::Mesh mesh;
    mesh.addPoint(0, 0, 0);
    mesh.addPoint(2, 0, 0);
    mesh.addPoint(0, 2, 0);
    mesh.addPolygon({.vertices = {0, 1, 2}});
    sim::Host host(std::move(mesh));
    run(host, [](GlobalLookup, CommandInterface *c) {
        EditSession *s = c->beginEdit(0, 0, EDIT_OPTIONS_SELECTION);
        double normal[3] = {};
        int32_t has = s->polygonNormal(s->state, idsOf(s, Kind::Polygon)[0], normal);
        said.push_back(std::to_string(has) + " " + position(normal));
        s->finishEdit(s->state, FINISH_DISCARD, 0);
    });
    EXPECT_EQ(said, std::vector<std::string>{"1 0,0,1"});
}

// The layers each scope holds: layer 0 and 2 in the foreground, 1 and 3 not
// (3 holds nothing but is named by nothing either: the object has layers 0 to 2).
struct ScopeCase {
    // One of the LAYER_SCOPE_ constants, handed as it is to the scan, the iterator and the counts.
    int32_t scope;
    // What the scope should hold in the mesh of the test below. The same number is expected from
    // counting and from walking the elements.
    int32_t points, polygons;
};

class LayerScopes : public testing::TestWithParam<ScopeCase> {};

TEST_P(LayerScopes, CountScanAndIterateTheLayersOfTheScope)
{
    const ScopeCase &scope = GetParam();
    // Layer 0 holds 3 points and 1 polygon, layer 1 the same, and layer 2 holds 3 points but 2
    // polygons, as its second polygon reuses the points in reverse. The foreground is thus 6
    // points and 3 polygons. The uneven layer tells a mix-up of layers apart: the primary scope
    // expects 1 polygon, so it cannot be layer 2, although foreground names that first.
    sim::Mesh mesh = support::MeshBuilder()
                         .polygon({.vertices = {0, 1, 2}, .layer = 0})
                         .polygon({.vertices = {3, 4, 5}, .layer = 1})
                         .polygon({.vertices = {6, 7, 8}, .layer = 2})
                         .polygon({.vertices = {8, 7, 6}, .layer = 2})
                         .foreground({2, 0})
                         .build();
    sim::Host host(std::move(mesh));
    // Static, so the routine can read it without a capture. The assignment stands apart from the
    // declaration because a static initializer would run for the first case alone, and later cases
    // would test that scope again.
    static int32_t layerScope;
    layerScope = scope.scope;
    run(host, [](GlobalLookup, CommandInterface *c) {
        EditSession *s = c->beginEdit(0, 0, EDIT_OPTIONS_SELECTION);
        int32_t scanned = 0;
        // Counts by callback: scanned goes in as the data pointer and goes up by one per polygon.
        // Returning 0 keeps the scan going.
        s->scanPolygons(
            s->state,
            [](void *data, const PolygonInfo *) -> int32_t {
                ++*static_cast<int32_t *>(data);
                return 0;
            },
            &scanned, layerScope);
        // The iterator hands out ids until it gives null, and is destroyed while the session is
        // still open. With the empty scope the first next is already null, so iterated stays 0.
        ElementIterator *points = s->pointIterator(s->state, layerScope, 0);
        int32_t iterated = 0;
        while (points->next(points) != nullptr) ++iterated;
        points->destroy(points);
        said.push_back(std::to_string(s->countPoints(s->state, layerScope, COUNT_MODE_ALL)) + " points, " +
                       std::to_string(iterated) + " iterated; " +
                       std::to_string(s->countPolygons(s->state, layerScope, COUNT_MODE_ALL)) + " polygons, " +
                       std::to_string(scanned) + " scanned");
        s->finishEdit(s->state, FINISH_DISCARD, 0);
    });
    EXPECT_NO_BREACHES(host);
    std::string points = std::to_string(scope.points), polygons = std::to_string(scope.polygons);
    EXPECT_EQ(said, std::vector<std::string>{points + " points, " + points + " iterated; " + polygons + " polygons, " +
                                             polygons + " scanned"});
}

// All three layers hold something, so the scopes of all layers and of the non-empty ones both give
// 3+3+3 points and 1+1+2 polygons, and the empty scope gives nothing. The selected scope expects
// the same as the foreground.
INSTANTIATE_TEST_SUITE_P(Scopes, LayerScopes,
                         testing::Values(ScopeCase{LAYER_SCOPE_PRIMARY, 3, 1}, ScopeCase{LAYER_SCOPE_FOREGROUND, 6, 3},
                                         ScopeCase{LAYER_SCOPE_BACKGROUND, 3, 1}, ScopeCase{LAYER_SCOPE_SELECTED, 6, 3},
                                         ScopeCase{LAYER_SCOPE_ALL, 9, 4}, ScopeCase{LAYER_SCOPE_EMPTY, 0, 0},
                                         ScopeCase{LAYER_SCOPE_NON_EMPTY, 9, 4}),
                         [](const testing::TestParamInfo<ScopeCase> &param) {
                             // The name comes from the number of the scope, and googletest wants
                             // names to differ within a suite, so a scope can be listed once.
                             return "scope" + std::to_string(param.param.scope);
                         });

TEST(EditSession, IteratorsAndDataAreasAreTheModulesUntilTheSessionEnds)
{
    sim::Host host(twoTriangles());
    run(host, [](GlobalLookup, CommandInterface *c) {
        // The 16 asks for a data area of 16 bytes for each point; index 15 below is its last byte.
        EditSession *s = c->beginEdit(16, 0, EDIT_OPTIONS_SELECTION);
        // The last argument, 1, limits the iterator to selected points, of which the foreground
        // has one, point 1.
        ElementIterator *selected = s->pointIterator(s->state, LAYER_SCOPE_FOREGROUND, 1);
        ElementId first = selected->next(selected);
        // Cloned after the first next, so the copy takes over the place reached and not the start.
        // A clone that began anew would give point 1 again and be told as "more". From here on the
        // two advance separately, and each needs its own destroy.
        ElementIterator *copy = selected->clone(selected);
        said.push_back(std::string("selected ") + (first == idsOf(s, Kind::Point)[1] ? "point 1" : "another") +
                       ", then " + (selected->next(selected) == nullptr ? "none" : "more") + "; the clone too " +
                       (copy->next(copy) == nullptr ? "none" : "more"));
        selected->destroy(selected);
        copy->destroy(copy);
        auto *area = static_cast<unsigned char *>(s->pointData(s->state, first));
        said.push_back("area zeroed " + std::to_string(area[0] == 0 && area[15] == 0) + ", the same twice " +
                       std::to_string(area == s->pointData(s->state, first)) + ", in the record " +
                       std::to_string(s->pointInfo(s->state, first)->userData == area));
        // Writes the last byte of the area, to show that the module may use its whole length; a
        // breach noted for it would fail the test.
        area[15] = 7;
        s->finishEdit(s->state, FINISH_DISCARD, 0);
    });
    EXPECT_NO_BREACHES(host);
    EXPECT_EQ(said, (std::vector<std::string>{"selected point 1, then none; the clone too none",
                                              "area zeroed 1, the same twice 1, in the record 1"}));
}

// A session that adds, moves, renames and removes, and reads what it did.
void editEverything(CommandInterface *c, int32_t finishCode)
{
    // Used with both finish codes. What is put into said is read before finishEdit, so it shows
    // the session's own view of its edits; what the mesh takes over is for the caller to check.
    EditSession *s = c->beginEdit(0, 0, modify);
    // Collected before the first edit, so the indices mean the original elements throughout, and
    // the ids stay usable for reads after the removal below.
    std::vector<ElementId> points = idsOf(s, Kind::Point), polygons = idsOf(s, Kind::Polygon);
    const double at[3] = {10, 20, 30};
    ElementId added = s->addPoint(s->state, at);
    // The face avoids point 1, which is removed further down. If it named that point it would go
    // along with the other two polygons.
    const ElementId face[3] = {points[0], added, points[3]};
    ElementId polygon = s->addFace(s->state, "Metal", 3, face);
    const double moved[3] = {-1, -2, -3};
    s->movePoint(s->state, points[2], moved);
    // Polygon 1 is changed first and removed with point 1 afterwards. The surface read at the end
    // must still be Glass, so a removed polygon keeps answering reads until the session ends.
    s->setPolygonSurface(s->state, polygons[1], "Glass");
    s->setPolygonTag(s->state, polygons[1], TAG_PART, "Leg");
    s->removePoint(s->state, points[1]);  // takes polygons 0 and 1 along
    // The count over all elements still includes the removed point: 4 foreground points and 1
    // added make 5, with 1 of them removed. The digits 110 stand for the new point, the new
    // polygon and the old polygon 0. Point 1 reads flags 3, the selection's 1 and a further 2 now
    // that it is removed.
    said.push_back(std::to_string(s->countPoints(s->state, LAYER_SCOPE_FOREGROUND, COUNT_MODE_ALL)) + " points, " +
                   std::to_string(s->countPoints(s->state, LAYER_SCOPE_FOREGROUND, COUNT_MODE_DELETED)) +
                   " removed; new " + std::to_string(s->pointIsNew(s->state, added)) +
                   std::to_string(s->polygonIsNew(s->state, polygon)) +
                   std::to_string(s->polygonIsNew(s->state, polygons[0])) + "; flags of point 1 " +
                   std::to_string(s->pointFlags(s->state, points[1])));
    double where[3] = {};
    s->pointPosition(s->state, points[2], where);
    said.push_back("point 2 at " + position(where) + ", polygon 1 of " +
                   s->polygonTag(s->state, polygons[1], TAG_SURFACE));
    s->finishEdit(s->state, finishCode, 0);
}

TEST(EditSession, AKeptSessionMakesItsEditsTheMeshs)
{
    sim::Host host(twoTriangles());
    uint64_t version = host.mesh().geometryVersion();
    run(host, [](GlobalLookup, CommandInterface *c) { editEverything(c, FINISH_KEEP); });
    EXPECT_NO_BREACHES(host);
    EXPECT_EQ(said, (std::vector<std::string>{"5 points, 1 removed; new 110; flags of point 1 3",
                                              "point 2 at -1,-2,-3, polygon 1 of Glass"}));
    // Point 1 went with the two polygons that named it; the others are numbered anew.
    const sim::Mesh &mesh = host.mesh();
    EXPECT_NE(mesh.geometryVersion(), version);
    // 7 points, 1 added and 1 removed. Point 0 stays, 2 to 6 move down by one to 1 to 5, and the
    // added point becomes 6.
    ASSERT_EQ(mesh.pointCount(), 7u);
    EXPECT_EQ(mesh.point(1).x, -1.0f) << "former point 2";
    EXPECT_EQ(mesh.point(6).z, 30.0f) << "the point added";
    // Of 3 polygons 2 went and 1 came. The background one moves up to index 0 and the new face
    // follows as 1. Its points 0, added and 3 are now 0, 6 and 2, which is the list expected next.
    ASSERT_EQ(mesh.polygonCount(), 2u);
    EXPECT_EQ(std::vector<uint32_t>(mesh.vertices(1).begin(), mesh.vertices(1).end()),
              (std::vector<uint32_t>{0, 6, 2}));
    EXPECT_EQ(mesh.tag(1, TAG_SURFACE), std::optional<std::string_view>("Metal"));
    EXPECT_EQ(mesh.polygonLayer(0), 1u) << "the background polygon stays";
    EXPECT_EQ(mesh.selected(Kind::Point), std::vector<uint32_t>{}) << "point 1 was the selected one";
    EXPECT_EQ(mesh.selected(Kind::Polygon), std::vector<uint32_t>{});
}

TEST(EditSession, ASessionNotKeptLeavesTheMeshAsItWas)
{
    sim::Host host(twoTriangles());
    // Must be a copy: host.mesh() is read again after the run, and a reference would compare the
    // mesh with itself.
    const sim::Mesh before = host.mesh();
    run(host, [](GlobalLookup, CommandInterface *c) { editEverything(c, FINISH_DISCARD); });
    EXPECT_NO_BREACHES(host);
    const sim::Mesh &after = host.mesh();
    EXPECT_EQ(after.geometryVersion(), before.geometryVersion());
    ASSERT_EQ(after.pointCount(), before.pointCount());
    ASSERT_EQ(after.polygonCount(), before.polygonCount());
    // Comparing x is enough to show the move undone, since the session moved point 2 from x 2 to
    // -1.
    for (uint32_t p = 0; p < after.pointCount(); ++p) EXPECT_EQ(after.point(p).x, before.point(p).x);
    // The second triangle began without a surface, so neither the Glass it was given nor the Metal
    // of the added face may be found here.
    EXPECT_EQ(after.tag(1, TAG_SURFACE), std::nullopt);
    EXPECT_EQ(after.selected(Kind::Polygon), std::vector<uint32_t>{0});
}

// Edits the host refuses, each with what it records: a rule broken, or what it does not serve.
struct EditCase {
    const char *name;
    // Gets the open session and the ids of its foreground points and polygons, gathered before the
    // edit. A case about the background has to fetch its ids itself.
    std::function<void(EditSession *, std::vector<ElementId> points, std::vector<ElementId> polygons)> edit;
    const char *breach;  // null for none
    // Compared when breach is set; otherwise the default stays unused.
    sim::Rule rule = sim::Rule::Count_;
    const char *notServed = nullptr;  // the start of the note, when one is expected
    // The options the session is opened with. Cases that do not test them keep modify, so that the
    // refusal has no other cause than the one named.
    int32_t options = modify;
};

// An entry lists name, edit, breach, rule, note and options, in the order of the fields. Layers in
// the messages count from 1, so layer 2 there is the mesh's layer 1, its background.
const EditCase editCases[] = {
    {"WithoutTheModifyOption",
     [](EditSession *s, auto points, auto) { s->movePoint(s->state, points[0], std::array<double, 3>{}.data()); },
     "movePoint: a geometry edit in a session opened without the modify option", sim::Rule::EditMode, nullptr,
     EDIT_SCOPE_DIRECT},
    {"OfTheBackground",
     [](EditSession *s, auto, auto) {
         // The background triangle was added last, so it ends the list over all layers.
         std::vector<ElementId> all = idsOf(s, Kind::Polygon, LAYER_SCOPE_ALL);
         s->removePolygon(s->state, all.back());
     },
     "removePolygon: an element of layer 2, outside the session's layers (the foreground)", sim::Rule::ElementScope},
    {"SelectOfTheBackground",
     [](EditSession *s, auto, auto) { s->selectPoint(s->state, idsOf(s, Kind::Point, LAYER_SCOPE_BACKGROUND)[0], 1); },
     "selectPoint: an element of layer 2, outside the session's layers (the foreground)", sim::Rule::ElementScope},
    {"OfARemovedElement",
     [](EditSession *s, auto, auto polygons) {
         // This first removal is allowed and records nothing; the call after it, on the same id,
         // is the one refused.
         s->removePolygon(s->state, polygons[0]);
         s->setPolygonSurface(s->state, polygons[0], "Glass");
     },
     "setPolygonSurface: an element removed in this session", sim::Rule::ElementId},
    {"FaceOfNoPoints", [](EditSession *s, auto, auto) { s->addFace(s->state, nullptr, 0, nullptr); },
     "addFace: 0 points at null", sim::Rule::Argument},
    {"PointAtNoPosition", [](EditSession *s, auto, auto) { s->addPoint(s->state, nullptr); }, "addPoint: null position",
     sim::Rule::Argument},
    {"ToALayerOfTheBackground", [](EditSession *s, auto, auto) { s->setLayer(s->state, 2); },
     "setLayer: layer 2 is not one of the session's layers (the foreground)", sim::Rule::ElementScope},
    {"PolygonOfATypeNotKept",
     [](EditSession *s, auto points, auto) {
         // A type the host does not keep is noted as not served and is no breach, since the module
         // broke no rule.
         s->addPolygon(s->state, fourCharacterCode('M', 'B', 'A', 'L'), nullptr, nullptr, 1, points.data());
     },
     nullptr, sim::Rule::Count_, "EditSession.addPolygon: polygons of type MBAL"},
    {"TagOfATypeNotKept",
     [](EditSession *s, auto, auto polygons) {
         s->setPolygonTag(s->state, polygons[0], fourCharacterCode('S', 'M', 'G', 'P'), "1");
     },
     nullptr, sim::Rule::Count_, "EditSession.setPolygonTag: tags of type SMGP"},
};

// Lets the routine reach the current case without a capture; set anew before each run.
const EditCase *editing = nullptr;

class RefusedEdit : public testing::TestWithParam<EditCase> {};

TEST_P(RefusedEdit, IsToldAndChangesNothing)
{
    sim::Host host(twoTriangles());
    const sim::Mesh before = host.mesh();
    editing = &GetParam();
    run(host, [](GlobalLookup, CommandInterface *c) {
        EditSession *s = c->beginEdit(0, 0, editing->options);
        editing->edit(s, idsOf(s, Kind::Point), idsOf(s, Kind::Polygon));
        // The session is kept, so a change that slipped through in spite of the refusal would
        // reach the mesh and show in the checks below.
        s->finishEdit(s->state, FINISH_KEEP, 0);
    });
    std::vector<std::string> breaches;
    std::vector<sim::Rule> rules;
    if (editing->breach != nullptr) {
        breaches.push_back(editing->breach);
        rules.push_back(editing->rule);
    }
    // The whole list is compared, so a second breach fails the case as surely as a missing one.
    EXPECT_EQ(host.breaches(), breaches);
    EXPECT_EQ(host.breachRules(), rules);
    if (editing->notServed != nullptr) {
        // An assertion that ends the test, because the next line reads the first note.
        ASSERT_EQ(host.notServed().size(), 1u);
        // Searching backwards from position 0 can match at the very start alone, so this checks
        // that the note begins with the expected text; the rest of it is left open.
        EXPECT_EQ(host.notServed()[0].rfind(editing->notServed, 0), 0u) << host.notServed()[0];
    } else {
        EXPECT_TRUE(host.notServed().empty()) << support::describeBreaches(host);
    }
    // The removal of the case of a removed element aside, nothing was changed.
    if (std::string_view(editing->name) != "OfARemovedElement") {
        EXPECT_EQ(host.mesh().polygonCount(), before.polygonCount());
        EXPECT_EQ(host.mesh().geometryVersion(), before.geometryVersion());
    }
}

INSTANTIATE_TEST_SUITE_P(Edits, RefusedEdit, testing::ValuesIn(editCases),
                         [](const testing::TestParamInfo<EditCase> &param) { return std::string(param.param.name); });

// Ids hold for the whole activation, across sessions, also after a kept
// removal; the next activation numbers the mesh anew and refuses them.
TEST(EditSession, IdsHoldForTheActivationAndGoWithTheRenumbering)
{
    sim::Host host(twoTriangles());
    // Static, as the id must outlive the first routine and be used by the second.
    static ElementId kept = nullptr;
    run(host, [](GlobalLookup, CommandInterface *c) {
        EditSession *s = c->beginEdit(0, 0, modify);
        std::vector<ElementId> polygons = idsOf(s, Kind::Polygon);
        kept = polygons[1];
        s->removePolygon(s->state, polygons[0]);
        s->finishEdit(s->state, FINISH_KEEP, 0);
        // A second session in the same activation. The removal is already kept, yet the id of the
        // polygon left over still works, while that of the removed one gives null and a breach.
        s = c->beginEdit(0, 0, modify);
        said.push_back(std::to_string(s->polygonInfo(s->state, kept)->vertexCount) + " " +
                       std::to_string(s->polygonInfo(s->state, polygons[0]) == nullptr));
        s->finishEdit(s->state, FINISH_DISCARD, 0);
    });
    EXPECT_EQ(said, std::vector<std::string>{"3 1"});
    EXPECT_EQ(host.breaches(),
              std::vector<std::string>{"polygonInfo: bad id: id of an element removed in an earlier session"});
    // Empties the records, so the check at the end sees the second activation's breach alone.
    host.clearRecords();
    run(host, [](GlobalLookup, CommandInterface *c) {
        EditSession *s = c->beginEdit(0, 0, EDIT_OPTIONS_SELECTION);
        // The result is not needed; the call is made for the breach. This polygon was itself not
        // removed: its id fails because the removal of polygon 0 had the mesh renumbered when the
        // first activation ended.
        s->polygonFlags(s->state, kept);
        s->finishEdit(s->state, FINISH_DISCARD, 0);
    });
    EXPECT_EQ(host.breaches(), std::vector<std::string>{"polygonFlags: bad id: id from before the mesh was renumbered, "
                                                        "at the end of an activation that removed elements"});
}

// An edge keeps its id while polygons come and go in the activation; one
// that no polygon makes any longer is refused.
TEST(EditSession, EdgesKeepTheirIdsWhilePolygonsComeAndGo)
{
    sim::Host host(twoTriangles());
    run(host, [](GlobalLookup, CommandInterface *c) {
        EditSession *s = c->beginEdit(0, 0, modify);
        std::vector<ElementId> points = idsOf(s, Kind::Point), polygons = idsOf(s, Kind::Polygon);
        ElementId shared = s->edgeBetweenPoints(s->state, points[1], points[2]);
        ElementId alone = s->edgeBetweenPoints(s->state, points[1], points[3]);  // polygon 1's only
        // Leaves the shared edge with polygon 0 and the edge from 1 to 3 with no polygon.
        s->removePolygon(s->state, polygons[1]);
        // This face brings back the side from 2 to 3 that went with polygon 1, and shares the side
        // from 0 to 2 with polygon 0, so that one is not counted twice.
        const ElementId added[3] = {points[3], points[0], points[2]};
        s->addFace(s->state, nullptr, 3, added);
        s->finishEdit(s->state, FINISH_KEEP, 0);
        s = c->beginEdit(0, 0, EDIT_OPTIONS_SELECTION);
        // The ends must come back in the same order, 1 and then 2, and not merely as the same
        // pair.
        said.push_back(std::to_string(s->edgeFirstPoint(s->state, shared) == points[1]) +
                       std::to_string(s->edgeSecondPoint(s->state, shared) == points[2]) + " " +
                       std::to_string(s->edgeInfo(s->state, alone) == nullptr) + " " +
                       std::to_string(s->countEdges(s->state, LAYER_SCOPE_FOREGROUND, COUNT_MODE_ALL)));
        s->finishEdit(s->state, FINISH_DISCARD, 0);
    });
    // Polygon 0's three edges, and the new face's two others: (3, 0) and (2, 3).
    EXPECT_EQ(said, std::vector<std::string>{"11 1 5"});
    EXPECT_EQ(host.breaches(), std::vector<std::string>{"edgeInfo: bad id: id of an element removed in an earlier "
                                                        "session"});
}

// A scan whose callback adds and removes goes on over the elements it began
// with, reading the mesh anew.
TEST(EditSession, AScanGoesOnOverTheElementsItBeganWithWhileItsCallbackEdits)
{
    sim::Host host(twoTriangles());
    run(host, [](GlobalLookup, CommandInterface *c) {
        // The callback is a plain function pointer, and gets no data here, so the session and the
        // counter have to be static to be seen from it.
        static EditSession *s;
        s = c->beginEdit(0, 0, modify);
        static int32_t visited;
        visited = 0;
        s->scanPoints(
            s->state,
            [](void *, const PointInfo *info) -> int32_t {
                ++visited;
                // The position comes from the record the scan passed in, so that record must stay
                // readable while a hundred points are added. The 4 starting points each add 100,
                // which makes 404; a scan that also took in the new points would not end at 4
                // visits.
                for (int i = 0; i < 100; ++i) s->addPoint(s->state, info->position);
                return 0;
            },
            nullptr, LAYER_SCOPE_FOREGROUND);
        said.push_back(std::to_string(visited) + " visited, " +
                       std::to_string(s->countPoints(s->state, LAYER_SCOPE_FOREGROUND, COUNT_MODE_ALL)) + " now");
        s->finishEdit(s->state, FINISH_KEEP, 0);
    });
    EXPECT_NO_BREACHES(host);
    EXPECT_EQ(said, std::vector<std::string>{"4 visited, 404 now"});
}

TEST(EditSession, NewElementsGoToTheSessionsLayer)
{
    // The foreground is the mesh's layers 0 and 3, named with the higher first. The session still
    // begins at the lower one, which it calls layer 1.
    sim::Mesh mesh = support::MeshBuilder().points(1, false, 0).points(1, false, 3).foreground({3, 0}).build();
    sim::Host host(std::move(mesh));
    run(host, [](GlobalLookup, CommandInterface *c) {
        EditSession *s = c->beginEdit(0, 0, modify);
        const double at[3] = {0, 0, 0};
        said.push_back("layer " + std::to_string(s->layerNumber));
        s->addPoint(s->state, at);
        // Moves the session on to its next foreground layer and gives that layer's number, 4 for
        // the mesh's layer 3. After the last it gives 0, as the second call shows.
        said.push_back("next " + std::to_string(s->nextLayer(s->state)));
        s->addPoint(s->state, at);
        said.push_back("next " + std::to_string(s->nextLayer(s->state)));
        said.push_back("set " + std::to_string(s->setLayer(s->state, 1)));
        s->finishEdit(s->state, FINISH_KEEP, 0);
    });
    EXPECT_NO_BREACHES(host);
    EXPECT_EQ(said, (std::vector<std::string>{"layer 1", "next 4", "next 0", "set 1"}));
    // The mesh had two points, so the added ones are 2 and 3. Each lies in the layer that was
    // current when it was added.
    EXPECT_EQ(host.mesh().point(2).layer, 0u);
    EXPECT_EQ(host.mesh().point(3).layer, 3u);
}

TEST(CommandInterface, EvaluateRunsTheHostsCommandsFromALineAndNotesTheOthers)
{
    sim::Host host(support::MeshBuilder()
                       .polygon({.vertices = {0, 1, 2}, .surface = "Metal Sheet"})
                       .polygon({.vertices = {0, 2, 3}, .surface = "Metal"})
                       .build());
    run(host, [](GlobalLookup, CommandInterface *c) {
        // The quotes must keep the name together as one argument. The other polygon's surface is
        // Metal, so a line split at the space could pick the wrong one.
        said.push_back(std::to_string(c->evaluate(c->handle, "SEL_POLYGON SET SURFACE \"Metal Sheet\"")));
        said.push_back(std::to_string(c->evaluate(c->handle, "AXIS_X")));
    });
    EXPECT_TRUE(host.breaches().empty()) << support::describeBreaches(host);
    EXPECT_EQ(said, (std::vector<std::string>{"0", std::to_string(COMMAND_ERROR_FAILED)}));
    EXPECT_EQ(support::selectedOf(host, Kind::Polygon), std::vector<uint32_t>{0});
    // Both lines are in the journal, the one that failed too. The recorded arguments leave out the
    // name of the command.
    ASSERT_EQ(host.journal().size(), 2u);
    EXPECT_EQ(host.journal()[0].args, (std::vector<std::optional<std::string>>{"SET", "SURFACE", "Metal Sheet"}));
    EXPECT_EQ(host.notServed(), std::vector<std::string>{"host command \"AXIS_X\": the simulated host runs only "
                                                         "SEL_POINT, SEL_POLYGON and SEL_EDGE"});
}

TEST(StateQuery, TellsTheLayersOfEachScopeTheirBoundsAndTheObject)
{
    // Layer 1 lies between the two used layers and holds nothing. It still counts: there are 3
    // layers, and it is in the background list as number 2 and alone in the empty list.
    sim::Mesh mesh = support::MeshBuilder()
                         .polygon({.vertices = {0, 1, 2}, .layer = 0})
                         .polygon({.vertices = {3, 4, 5}, .layer = 2})
                         .foreground({2})
                         .build();
    sim::Host host(std::move(mesh));
    run(host, [](GlobalLookup g, CommandInterface *) {
        auto *state = static_cast<StateQuery *>(g(GLOBAL_STATE_QUERY, 0));
        double bounds[6] = {};
        // Fills the lowest x, y and z and then the highest, so index 0 and index 3 are the two
        // ends in x. The foreground triangle has points 3 to 5, hence x from 3 to 5.
        uint32_t points = state->boundingBox(LAYER_SCOPE_FOREGROUND, bounds);
        said.push_back(std::to_string(state->layerCount()) + " layers; foreground mask " +
                       std::to_string(state->layerMask(LAYER_SCOPE_FOREGROUND)) + ", background list \"" +
                       state->layerList(LAYER_SCOPE_BACKGROUND, nullptr) + "\", empty list \"" +
                       state->layerList(LAYER_SCOPE_EMPTY, nullptr) + "\"; " + std::to_string(points) +
                       " points from x " + std::to_string(static_cast<int>(bounds[0])) + " to " +
                       std::to_string(static_cast<int>(bounds[3])) + "; surface " + state->defaultSurface() +
                       ", object " + state->objectName());
    });
    EXPECT_TRUE(host.breaches().empty()) << support::describeBreaches(host);
    // The mask has bit 2 set for the mesh's layer 2, giving 4, so its bits count from 0, while the
    // lists number layers from 1 and put the higher first.
    EXPECT_EQ(said, std::vector<std::string>{"3 layers; foreground mask 4, background list \"2 1\", empty list \"2\"; "
                                             "3 points from x 3 to 5; surface Default, object Unnamed1"});
}

}  // namespace

// A command module written the way a careful third party writes one, of
// the kind chosen when it is built (SOUND_CACHING, SOUND_SCOPES, ...), some
// that could pass for faulty, for the tests of wextools validate: none of
// them breaks a host rule, asks for what the simulated host does not serve,
// or keeps memory without bound, whatever host, mesh and user a case gives it. Each reads the host's product word and
// uses only what that release has; each returns RESULT_UNAVAILABLE when a
// service or session it needs is missing.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/host.h"

namespace {

// What the host is: its release, from the product word (absent: the oldest).
struct Release {
    int32_t build, major, minor;
    bool edges() const { return major >= 9; }
    bool vertexMapEdits() const { return major > 9 || (major == 9 && minor >= 6); }
    bool polygonSurface() const { return major >= 11; }
};

Release releaseOf(GlobalLookup lookup)
{
    auto word = reinterpret_cast<uintptr_t>(lookup(GLOBAL_PRODUCT_INFO, 0));
    return {static_cast<int32_t>((word >> 4) & 0xFFF), static_cast<int32_t>((word >> 20) & 0xF),
            static_cast<int32_t>((word >> 16) & 0xF)};
}

// The selection mode, points when there is no state query.
int32_t modeOf(GlobalLookup lookup)
{
    auto *state = static_cast<StateQuery *>(lookup(GLOBAL_STATE_QUERY, 0));
    return state != nullptr ? state->selectionMode(STATE_SETTING_SELECTION_MODE) : SELECTION_MODE_POINTS;
}

int32_t countOne(void *data, ElementId)
{
    ++*static_cast<int32_t *>(data);
    return 0;
}

int32_t keepId(void *data, ElementId id)
{
    static_cast<std::vector<ElementId> *>(data)->push_back(id);
    return 0;
}

int32_t keepPolygon(void *data, const PolygonInfo *info)
{
    static_cast<std::vector<ElementId> *>(data)->push_back(info->id);
    return 0;
}

int32_t keepPoint(void *data, const PointInfo *info)
{
    static_cast<std::vector<ElementId> *>(data)->push_back(info->id);
    return 0;
}

// The foreground's polygons or points, by the classic scan every release has.
std::vector<ElementId> foregroundPolygons(EditSession *session)
{
    std::vector<ElementId> ids;
    session->scanPolygons(session->state, keepPolygon, &ids, LAYER_SCOPE_FOREGROUND);
    return ids;
}

std::vector<ElementId> foregroundPoints(EditSession *session)
{
    std::vector<ElementId> ids;
    session->scanPoints(session->state, keepPoint, &ids, LAYER_SCOPE_FOREGROUND);
    return ids;
}

EditSession *readingSession(CommandInterface *commands) { return commands->beginEdit(0, 0, EDIT_SCOPE_DIRECT); }

void runHostCommand(CommandInterface *commands, const char *name, std::vector<const char *> words)
{
    std::vector<HostValue> arguments;
    for (const char *word : words) arguments.push_back(hostString(word));
    commands->executeCommand(commands->handle, commands->lookupCommand(commands->handle, name),
                             static_cast<int32_t>(arguments.size()), arguments.data(), COMMAND_SELECTION_MODE_USER,
                             nullptr);
}

#if defined(SOUND_BOUNDED_CACHE)
// Keeps a block for each of its first twenty activations, as a cache of
// twenty entries does, and no more after: still filling after five.
int32_t command(int32_t, GlobalLookup, CommandInterface *, void *)
{
    constexpr int entries = 20;
    static void *volatile cache[entries] = {};
    static int filled = 0;
    if (filled < entries) cache[filled++] = std::malloc(200);
    return RESULT_DONE;
}
#elif defined(SOUND_CACHING)
// Remembers, for the last few meshes it met (told apart by their polygon
// count and first surface), how many polygons of each surface they hold,
// and answers from that after: a cache of bounded size.
struct CacheEntry {
    int32_t polygons;
    std::string firstSurface;
    std::vector<std::pair<std::string, int32_t>> surfaces;
};
std::vector<CacheEntry> cache;
constexpr size_t cacheLimit = 8;

int32_t command(int32_t, GlobalLookup lookup, CommandInterface *commands, void *)
{
    auto *messages = static_cast<MessageService *>(lookup(GLOBAL_MESSAGES, 0));
    EditSession *session = readingSession(commands);
    if (session == nullptr) return RESULT_UNAVAILABLE;
    std::vector<ElementId> polygons = foregroundPolygons(session);
    std::string first;
    if (!polygons.empty()) {
        const char *surface = session->polygonTag(session->state, polygons[0], TAG_SURFACE);
        first = surface != nullptr ? surface : "";
    }
    auto found = std::find_if(cache.begin(), cache.end(), [&](const CacheEntry &entry) {
        return entry.polygons == static_cast<int32_t>(polygons.size()) && entry.firstSurface == first;
    });
    if (found == cache.end()) {
        CacheEntry entry{static_cast<int32_t>(polygons.size()), first, {}};
        for (ElementId polygon : polygons) {
            const char *surface = session->polygonTag(session->state, polygon, TAG_SURFACE);
            std::string name = surface != nullptr ? surface : "";
            auto known = std::find_if(entry.surfaces.begin(), entry.surfaces.end(),
                                      [&](const auto &pair) { return pair.first == name; });
            if (known == entry.surfaces.end())
                entry.surfaces.emplace_back(name, 1);
            else
                ++known->second;
        }
        if (cache.size() == cacheLimit) cache.erase(cache.begin());
        cache.push_back(std::move(entry));
        found = cache.end() - 1;
    }
    session->finishEdit(session->state, FINISH_DISCARD, 0);
    if (messages != nullptr) {
        char line[64];
        std::snprintf(line, sizeof line, "%zu surfaces", found->surfaces.size());
        messages->info(line, nullptr);
    }
    return RESULT_DONE;
}
#elif defined(SOUND_SCOPES)
// Counts and scans every layer scope, and selects, in the foreground only,
// the polygons every other scope has too.
int32_t command(int32_t, GlobalLookup lookup, CommandInterface *commands, void *)
{
    Release release = releaseOf(lookup);
    EditSession *session = commands->beginEdit(0, 0, EDIT_OPTIONS_SELECTION);
    if (session == nullptr) return RESULT_UNAVAILABLE;
    std::array<std::vector<ElementId>, LAYER_SCOPE_NON_EMPTY + 1> byScope;
    int32_t counted = 0;
    for (int32_t scope = LAYER_SCOPE_PRIMARY; scope <= LAYER_SCOPE_NON_EMPTY; ++scope) {
        counted += session->countPolygons(session->state, scope, COUNT_MODE_ALL);
        counted += session->countPoints(session->state, scope, COUNT_MODE_SELECTED);
        session->scanPolygons(session->state, keepPolygon, &byScope[static_cast<size_t>(scope)], scope);
        if (release.edges()) {
            int32_t edges = 0;
            session->fastScanEdges(session->state, countOne, &edges, scope, 0);
            counted += edges;
        }
    }
    std::vector<ElementId> &all = byScope[LAYER_SCOPE_ALL];
    std::sort(all.begin(), all.end());
    for (ElementId polygon : byScope[LAYER_SCOPE_FOREGROUND])
        if (std::binary_search(all.begin(), all.end(), polygon))
            session->selectPolygon(session->state, polygon, counted >= 0 ? 1 : 0);
    session->finishEdit(session->state, FINISH_KEEP, 0);
    return RESULT_DONE;
}
#elif defined(SOUND_HOST_COMMANDS)
// Selects the faces and the patches through the host's commands, one of
// them given as a line to evaluate, and clears the points.
int32_t command(int32_t, GlobalLookup lookup, CommandInterface *commands, void *)
{
    Release release = releaseOf(lookup);
    runHostCommand(commands, HOST_COMMAND_SELECT_POLYGONS, {"SET", "FACE"});
    commands->evaluate(commands->handle, "SEL_POLYGON SET PATCH");
    runHostCommand(commands, HOST_COMMAND_SELECT_POINTS, {"CLEAR"});
    if (release.edges()) {
        commands->beginUndoGroup();
        runHostCommand(commands, HOST_COMMAND_SELECT_EDGES, {"CLEAR"});
        commands->endUndoGroup();
    }
    return RESULT_DONE;
}
#elif defined(SOUND_PANEL)
// Asks for a number in a panel of its own and shows it.
struct Asked {
    PanelControl *field = nullptr;
    int32_t keys = 0;
};

int32_t onKey(PanelHandle, void *data, uint16_t)
{
    ++static_cast<Asked *>(data)->keys;
    return 0;
}

int32_t command(int32_t, GlobalLookup lookup, CommandInterface *, void *)
{
    auto *panels = static_cast<PanelServices *>(lookup(GLOBAL_PANEL_SERVICES, 0));
    auto *messages = static_cast<MessageService *>(lookup(GLOBAL_MESSAGES, 0));
    if (panels == nullptr) return RESULT_UNAVAILABLE;
    PanelHandle panel = panels->createPanel("How many?", nullptr);
    if (panel == nullptr) return RESULT_DONE;
    Asked asked;
    ControlDescription number = {CONTROL_DESC_NUMBER, 0, nullptr, {}};
    asked.field = panels->addPanelControl(panel, "NumControl", &number, "Count");
    const char *const lines[] = {"Type a count, then OK", nullptr};
    ControlDescription text = {CONTROL_DESC_TEXT, 0, lines, {}};
    panels->addPanelControl(panel, "TextControl", &text, "");
    panels->setPanelAttribute(panel, PANEL_USER_DATA, &asked);
    panels->setPanelAttribute(panel, PANEL_KEY_HANDLER, reinterpret_cast<void *>(onKey));
    int32_t answered = 0;
    if (asked.field != nullptr && panels->openPanel(panel, PANEL_OPEN_MODAL) != 0) {
        ControlValue value = {};
        value.type = CONTROL_VALUE_INTEGER;
        asked.field->getControlAttribute(asked.field, CONTROL_NUMBER, &value);
        answered = value.integer;
    }
    panels->destroyPanel(panel);
    if (messages != nullptr) {
        char line[64];
        std::snprintf(line, sizeof line, "%d, after %d keys", answered, asked.keys);
        messages->info(line, nullptr);
    }
    return RESULT_DONE;
}
#elif defined(SOUND_INFO_READS)
// Reads every element of the foreground one at a time, the way a report
// or an exporter does, and says what it found.
int32_t command(int32_t, GlobalLookup lookup, CommandInterface *commands, void *)
{
    Release release = releaseOf(lookup);
    auto *messages = static_cast<MessageService *>(lookup(GLOBAL_MESSAGES, 0));
    auto *state = static_cast<StateQuery *>(lookup(GLOBAL_STATE_QUERY, 0));
    EditSession *session = readingSession(commands);
    if (session == nullptr) return RESULT_UNAVAILABLE;
    double extent = 0;
    int32_t facing = 0, vertices = 0, withEdges = 0;
    for (ElementId point : foregroundPoints(session)) {
        const PointInfo *info = session->pointInfo(session->state, point);
        if (info == nullptr) continue;
        extent = std::max(extent, info->position[0]);
        if (release.edges()) withEdges += info->edgeCount;
    }
    for (ElementId polygon : foregroundPolygons(session)) {
        const PolygonInfo *info = session->polygonInfo(session->state, polygon);
        if (info == nullptr) continue;
        vertices += info->vertexCount;
        double normal[3];
        if (session->polygonNormal(session->state, polygon, normal) != 0 && normal[2] > 0) ++facing;
        if (release.edges()) {
            const ElementId *points = nullptr;
            int32_t count = session->polygonPoints(session->state, polygon, &points);
            if (count > 0) {
                double at[3];
                session->pointPosition(session->state, points[count - 1], at);
                extent = std::max(extent, at[0]);
            }
        }
        if (release.polygonSurface()) session->polygonSurface(session->state, polygon);
    }
    session->finishEdit(session->state, FINISH_DISCARD, 0);
    if (state != nullptr) {
        double bounds[6];
        state->boundingBox(LAYER_SCOPE_FOREGROUND, bounds);
        state->layerList(LAYER_SCOPE_FOREGROUND, nullptr);
    }
    if (messages != nullptr) {
        char line[128];
        std::snprintf(line, sizeof line, "%d vertices, %d facing, %d edge ends, %.0f wide", vertices, facing, withEdges,
                      extent);
        messages->info(line, nullptr);
    }
    return RESULT_DONE;
}
#elif defined(SOUND_GEOMETRY_EDITS)
// Closes each open polygon of the foreground with a centre point and a fan
// of triangles, moves the first point up, renames the surfaces it made, and
// removes the polygons of fewer than three points: edits of a modify session.
int32_t command(int32_t, GlobalLookup, CommandInterface *commands, void *)
{
    EditSession *session = commands->beginEdit(0, 0, EDIT_OPTION_MODIFY | EDIT_SCOPE_DIRECT);
    if (session == nullptr) return RESULT_UNAVAILABLE;
    std::vector<ElementId> polygons = foregroundPolygons(session);
    size_t made = 0;
    for (ElementId polygon : polygons) {
        const PolygonInfo *info = session->polygonInfo(session->state, polygon);
        if (info == nullptr) continue;
        if (info->vertexCount < 3) {
            session->removePolygon(session->state, polygon);
            continue;
        }
        if (info->vertexCount > 8 || made > 50) continue;
        std::vector<ElementId> corners(info->vertices, info->vertices + info->vertexCount);
        double centre[3] = {0, 0, 0};
        for (ElementId corner : corners) {
            const PointInfo *point = session->pointInfo(session->state, corner);
            for (int axis = 0; axis < 3; ++axis)
                centre[axis] += point->position[axis] / static_cast<double>(corners.size());
        }
        ElementId middle = session->addPoint(session->state, centre);
        if (middle == nullptr) continue;
        for (size_t c = 0; c < corners.size(); ++c) {
            const ElementId fan[3] = {corners[c], corners[(c + 1) % corners.size()], middle};
            ElementId added = session->addFace(session->state, "Fan", 3, fan);
            if (added != nullptr) session->setPolygonTag(session->state, added, TAG_PART, "Cap");
            ++made;
        }
        session->removePolygon(session->state, polygon);
    }
    std::vector<ElementId> points = foregroundPoints(session);
    if (!points.empty()) {
        const PointInfo *first = session->pointInfo(session->state, points[0]);
        if ((first->flags & ELEMENT_DELETED) == 0) {
            const double raised[3] = {first->position[0], first->position[1] + 1, first->position[2]};
            session->movePoint(session->state, points[0], raised);
        }
    }
    session->finishEdit(session->state, FINISH_KEEP, 0);
    return RESULT_DONE;
}
#elif defined(SOUND_THREADS)
// Sorts the foreground's polygons by vertex count on two threads of its
// own, joined before it selects the largest quarter on the host's thread.
int32_t command(int32_t, GlobalLookup, CommandInterface *commands, void *)
{
    EditSession *session = commands->beginEdit(0, 0, EDIT_OPTIONS_SELECTION);
    if (session == nullptr) return RESULT_UNAVAILABLE;
    struct Counted {
        ElementId id;
        int32_t vertices;
    };
    std::vector<Counted> polygons;
    session->scanPolygons(
        session->state,
        [](void *data, const PolygonInfo *info) -> int32_t {
            static_cast<std::vector<Counted> *>(data)->push_back({info->id, info->vertexCount});
            return 0;
        },
        &polygons, LAYER_SCOPE_FOREGROUND);
    auto half = polygons.begin() + static_cast<std::ptrdiff_t>(polygons.size() / 2);
    auto byCount = [](const Counted &a, const Counted &b) { return a.vertices > b.vertices; };
    std::thread first([&] { std::sort(polygons.begin(), half, byCount); });
    std::thread second([&] { std::sort(half, polygons.end(), byCount); });
    first.join();
    second.join();
    std::inplace_merge(polygons.begin(), half, polygons.end(), byCount);
    for (size_t p = 0; p < polygons.size() / 4; ++p) session->selectPolygon(session->state, polygons[p].id, 1);
    session->finishEdit(session->state, FINISH_KEEP, 0);
    return RESULT_DONE;
}
#elif defined(SOUND_THREAD_LOCAL)
// Keeps its working list in storage of the thread, reused by every
// activation on it, and selects the points of even index.
thread_local std::vector<ElementId> workingList;

int32_t command(int32_t, GlobalLookup lookup, CommandInterface *commands, void *)
{
    Release release = releaseOf(lookup);
    EditSession *session = commands->beginEdit(0, 0, EDIT_OPTIONS_SELECTION);
    if (session == nullptr) return RESULT_UNAVAILABLE;
    workingList.clear();
    if (release.edges())
        session->fastScanPoints(session->state, keepId, &workingList, LAYER_SCOPE_FOREGROUND, 0);
    else
        session->scanPoints(session->state, keepPoint, &workingList, LAYER_SCOPE_FOREGROUND);
    for (size_t p = 0; p < workingList.size(); p += 2) session->selectPoint(session->state, workingList[p], 1);
    session->finishEdit(session->state, FINISH_KEEP, 0);
    return RESULT_DONE;
}
#elif defined(SOUND_SEVERAL_SERVERS)
// Three commands: one counts, one selects what the other counted, one clears.
int32_t command(int32_t, GlobalLookup lookup, CommandInterface *commands, void *)
{
    auto *messages = static_cast<MessageService *>(lookup(GLOBAL_MESSAGES, 0));
    EditSession *session = readingSession(commands);
    if (session == nullptr) return RESULT_UNAVAILABLE;
    int32_t selected = session->countPolygons(session->state, LAYER_SCOPE_FOREGROUND, COUNT_MODE_SELECTED);
    session->finishEdit(session->state, FINISH_DISCARD, 0);
    if (messages != nullptr) messages->info(selected > 0 ? "Some selected" : "None selected", nullptr);
    return RESULT_DONE;
}

int32_t selectAll(int32_t, GlobalLookup, CommandInterface *commands, void *)
{
    runHostCommand(commands, HOST_COMMAND_SELECT_POLYGONS, {"SET"});
    return RESULT_DONE;
}

int32_t clearAll(int32_t, GlobalLookup lookup, CommandInterface *commands, void *)
{
    runHostCommand(commands, HOST_COMMAND_SELECT_POLYGONS, {"CLEAR"});
    runHostCommand(commands, HOST_COMMAND_SELECT_POINTS, {"CLEAR"});
    if (releaseOf(lookup).edges()) runHostCommand(commands, HOST_COMMAND_SELECT_EDGES, {"CLEAR"});
    return RESULT_DONE;
}
#elif defined(SOUND_TOLD_FAILURE)
// Works only in edges mode; elsewhere tells the user so and gives the
// result that says it did: 5, which the host's later releases define.
int32_t command(int32_t, GlobalLookup lookup, CommandInterface *commands, void *)
{
    auto *messages = static_cast<MessageService *>(lookup(GLOBAL_MESSAGES, 0));
    if (modeOf(lookup) != SELECTION_MODE_EDGES || releaseOf(lookup).major < 11) {
        if (messages != nullptr) messages->error("Edges only", "Switch to the edges mode first");
        return messages != nullptr ? RESULT_BAD_APPLICATION_TOLD : RESULT_BAD_APPLICATION;
    }
    EditSession *session = commands->beginEdit(0, 0, EDIT_OPTIONS_SELECTION);
    if (session == nullptr) return RESULT_UNAVAILABLE;
    int32_t edges = session->countEdges(session->state, LAYER_SCOPE_FOREGROUND, COUNT_MODE_ALL);
    session->finishEdit(session->state, FINISH_DISCARD, 0);
    return edges >= 0 ? RESULT_DONE : RESULT_BAD_LOCAL;
}
#elif defined(SOUND_ITERATORS)
// Walks the selected points with an iterator and its clone, marking each in
// a data area of the session's, then selects the polygons whose points are
// all marked: the newer release's way, where the host has it.
int32_t command(int32_t, GlobalLookup lookup, CommandInterface *commands, void *)
{
    if (!releaseOf(lookup).edges()) return RESULT_DONE;
    EditSession *session = commands->beginEdit(sizeof(int32_t), 0, EDIT_OPTIONS_SELECTION);
    if (session == nullptr) return RESULT_UNAVAILABLE;
    ElementIterator *points = session->pointIterator(session->state, LAYER_SCOPE_FOREGROUND, 1);
    if (points != nullptr) {
        ElementIterator *again = points->clone(points);
        for (ElementId point = points->next(points); point != nullptr; point = points->next(points))
            if (auto *mark = static_cast<int32_t *>(session->pointData(session->state, point))) *mark = 1;
        if (again != nullptr) {
            again->next(again);
            again->destroy(again);
        }
        points->destroy(points);
    }
    ElementIterator *polygons = session->polygonIterator(session->state, LAYER_SCOPE_FOREGROUND, 0);
    for (ElementId polygon = polygons != nullptr ? polygons->next(polygons) : nullptr; polygon != nullptr;
         polygon = polygons->next(polygons)) {
        const ElementId *corners = nullptr;
        int32_t count = session->polygonPoints(session->state, polygon, &corners);
        bool all = count > 0;
        for (int32_t c = 0; c < count && all; ++c) {
            auto *mark = static_cast<int32_t *>(session->pointData(session->state, corners[c]));
            all = mark != nullptr && *mark == 1;
        }
        if (all) session->selectPolygon(session->state, polygon, 1);
    }
    if (polygons != nullptr) polygons->destroy(polygons);
    session->finishEdit(session->state, FINISH_KEEP, 0);
    return RESULT_DONE;
}
#else
#error "build with one SOUND_ macro"
#endif

const ServerTag tags[] = {{"Sound", TAG_CODE_GROUP, 0}, {nullptr, 0, 0}};
const ServerEntry servers[] = {
    {"CommandSequence", "Sound", command, tags},
#if defined(SOUND_SEVERAL_SERVERS)
    {"CommandSequence", "SoundSelectAll", selectAll, tags},
    {"CommandSequence", "SoundClearAll", clearAll, tags},
#endif
    {nullptr, nullptr, nullptr, nullptr},
};

void *start() { return reinterpret_cast<void *>(static_cast<uintptr_t>(1)); }
void stop(void *) {}

}  // namespace

MODULE_DESCRIPTOR_EXPORT const ModuleDescriptor _mod_descrip = {
    MODULE_SYNC_VALUE, MODULE_VERSION, MODULE_MACHINE_TYPE, 0, start, stop, servers,
};

// A command module with one fault, chosen when it is built (FAULT_CRASH,
// FAULT_HANG, ...), for the tests of wextools validate: its one command
// "Fault" makes that mistake on every activation that gets far enough
// (FAULT_START_HANG: the module's start-up never returns; FAULT_NOT_SERVED
// asks for what the simulated host does not serve, which is no fault;
// FAULT_BREACH_THEN_CRASH makes two, a breach and a crash after it;
// FAULT_HEAP_LAYOUT crashes in some cases only, by the heap's layout).
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "host/host.h"

namespace {

EditSession *openSession(CommandInterface *commands) { return commands->beginEdit(0, 0, EDIT_OPTIONS_SELECTION); }

// The first surface name a scan of the foreground hands out, or null.
const char *firstSurface(EditSession *session)
{
    const char *found = nullptr;
    session->scanPolygons(
        session->state,
        [](void *data, const PolygonInfo *info) -> int32_t {
            auto *slot = static_cast<const char **>(data);
            if (*slot == nullptr) *slot = info->surface;
            return 0;
        },
        &found, LAYER_SCOPE_FOREGROUND);
    return found;
}

int32_t fault(int32_t, GlobalLookup globalLookup, CommandInterface *commands, void *)
{
#if defined(FAULT_CRASH)
    static_cast<void>(globalLookup);
    static_cast<void>(commands);
    volatile int *nowhere = nullptr;
    *nowhere = 1;
    return 0;
#elif defined(FAULT_HANG)
    static_cast<void>(globalLookup);
    static_cast<void>(commands);
    volatile unsigned spin = 0;
    for (;;) spin = spin + 1u;
#elif defined(FAULT_LEAK)
    static_cast<void>(globalLookup);
    static_cast<void>(commands);
    // Only the newest block is remembered: each activation loses the one before.
    static void *volatile newest = nullptr;
    newest = std::malloc(100);
    return 0;
#elif defined(FAULT_LEAK_EVERY_OTHER) || defined(FAULT_LEAK_EVERY_TENTH) || defined(FAULT_LEAK_SMALL)
    static_cast<void>(globalLookup);
    static_cast<void>(commands);
    // Loses a block now and then; the small one, of 8 bytes on every tenth
    // activation, is too little for the bytes in use to tell over ten
    // activations, but one block more all the same.
#if defined(FAULT_LEAK_EVERY_OTHER)
    constexpr unsigned every = 2, phase = 1, size = 64;
#elif defined(FAULT_LEAK_EVERY_TENTH)
    constexpr unsigned every = 10, phase = 7, size = 64;
#else
    constexpr unsigned every = 10, phase = 7, size = 8;
#endif
    static unsigned calls = 0;
    static void *volatile newest = nullptr;
    if (++calls % every == phase) newest = std::malloc(size);
    return 0;
#elif defined(FAULT_LEAK_GROWING_VECTOR)
    static_cast<void>(globalLookup);
    static_cast<void>(commands);
    // Remembers every activation: four bytes more each time, in one block that doubles.
    static std::vector<int> calls;
    calls.push_back(static_cast<int>(calls.size()));
    return 0;
#elif defined(FAULT_READ_PAST_TEXT)
    static_cast<void>(globalLookup);
    EditSession *session = openSession(commands);
    if (session == nullptr) return RESULT_UNAVAILABLE;
    // Reads one byte beyond the name's end, as a scan for two NULs would.
    if (const char *name = firstSurface(session))
        if (static_cast<const volatile char *>(name)[std::strlen(name) + 1] == '!')
            session->selectPolygon(session->state, nullptr, 1);
    session->finishEdit(session->state, FINISH_DISCARD, 0);
    return 0;
#elif defined(FAULT_SESSION_LEFT_OPEN)
    static_cast<void>(globalLookup);
    openSession(commands);
    return 0;
#elif defined(FAULT_SELECT_OUTSIDE_SESSION)
    static_cast<void>(globalLookup);
    EditSession *session = openSession(commands);
    if (session == nullptr) return RESULT_UNAVAILABLE;
    session->finishEdit(session->state, FINISH_KEEP, 0);
    session->selectPolygon(session->state, nullptr, 1);
    return 0;
#elif defined(FAULT_WRITE_PAST_TEXT)
    static_cast<void>(globalLookup);
    EditSession *session = openSession(commands);
    if (session == nullptr) return RESULT_UNAVAILABLE;
    // Writes one byte beyond the name it was lent, as if it were a buffer of its own.
    if (const char *name = firstSurface(session)) const_cast<char *>(name)[std::strlen(name) + 1] = '!';
    session->finishEdit(session->state, FINISH_DISCARD, 0);
    return 0;
#elif defined(FAULT_WRONG_RESULT)
    static_cast<void>(commands);
    // Asks for a global no host serves, too: answered with nothing, listed in the report.
    globalLookup("No Such Global", 0);
    return 9;
#elif defined(FAULT_NOT_SERVED)
    static_cast<void>(globalLookup);
    EditSession *session = openSession(commands);
    if (session == nullptr) return RESULT_UNAVAILABLE;
    // Texture coordinates for the polygons it would add next, which the simulated host keeps none of.
    float uv[2] = {0.5f, 0.5f};
    session->initialiseUV(session->state, uv);
    session->finishEdit(session->state, FINISH_DISCARD, 0);
    return 0;
#elif defined(FAULT_OTHER_THREAD)
    static_cast<void>(globalLookup);
    EditSession *session = openSession(commands);
    if (session == nullptr) return RESULT_UNAVAILABLE;
    // Counts on a thread of its own, which the host does not serve, and waits for it.
    int32_t polygons = 0;
    std::thread counter([&] { polygons = session->countPolygons(session->state, LAYER_SCOPE_FOREGROUND, 0); });
    counter.join();
    session->finishEdit(session->state, FINISH_DISCARD, 0);
    return polygons < 0 ? RESULT_UNAVAILABLE : 0;
#elif defined(FAULT_WRITE_LAYER_NUMBER)
    static_cast<void>(globalLookup);
    EditSession *session = openSession(commands);
    if (session == nullptr) return RESULT_UNAVAILABLE;
    // Chooses the layer by writing the host's field, where it should call setLayer.
    session->layerNumber = 2;
    session->finishEdit(session->state, FINISH_DISCARD, 0);
    return 0;
#elif defined(FAULT_WRITE_POINT_FLAGS)
    static_cast<void>(globalLookup);
    EditSession *session = openSession(commands);
    if (session == nullptr) return RESULT_UNAVAILABLE;
    // Marks the points it has seen in their flags, as if the record were its own.
    session->scanPoints(
        session->state,
        [](void *, const PointInfo *info) -> int32_t {
            const_cast<PointInfo *>(info)->flags |= 0x100;
            return 0;
        },
        nullptr, LAYER_SCOPE_FOREGROUND);
    session->finishEdit(session->state, FINISH_DISCARD, 0);
    return 0;
#elif defined(FAULT_OUTSIDE_SCOPE)
    static_cast<void>(globalLookup);
    EditSession *session = openSession(commands);
    if (session == nullptr) return RESULT_UNAVAILABLE;
    // Selects the polygons of every layer, the background's too, in a session of the foreground, until the
    // host refuses one.
    session->scanPolygons(
        session->state,
        [](void *data, const PolygonInfo *info) -> int32_t {
            auto *open = static_cast<EditSession *>(data);
            return open->selectPolygon(open->state, info->id, 1);
        },
        session, LAYER_SCOPE_ALL);
    session->finishEdit(session->state, FINISH_KEEP, 0);
    return 0;
#elif defined(FAULT_EDGES_ON_OLD_HOST)
    static_cast<void>(globalLookup);
    EditSession *session = openSession(commands);
    if (session == nullptr) return RESULT_UNAVAILABLE;
    // Counts the edges whatever the host's release, without reading its product word.
    int32_t edges = session->countEdges(session->state, LAYER_SCOPE_FOREGROUND, 0);
    session->finishEdit(session->state, FINISH_DISCARD, 0);
    return edges < 0 ? RESULT_UNAVAILABLE : 0;
#elif defined(FAULT_NEWER_FIELD)
    static_cast<void>(globalLookup);
    EditSession *session = openSession(commands);
    if (session == nullptr) return RESULT_UNAVAILABLE;
    // Reads the edges at each point, which the records of older releases do not carry.
    int32_t edges = 0;
    session->scanPoints(
        session->state,
        [](void *data, const PointInfo *info) -> int32_t {
            *static_cast<int32_t *>(data) += info->edgeCount;
            return 0;
        },
        &edges, LAYER_SCOPE_FOREGROUND);
    session->finishEdit(session->state, FINISH_DISCARD, 0);
    return edges < 0 ? RESULT_UNAVAILABLE : 0;
#elif defined(FAULT_STALE_SESSION)
    static_cast<void>(globalLookup);
    // Keeps the first session it is given, and counts through it in every activation after.
    static EditSession *kept = nullptr;
    EditSession *session = openSession(commands);
    if (session == nullptr) return RESULT_UNAVAILABLE;
    if (kept == nullptr) kept = session;
    int32_t polygons = kept->countPolygons(kept->state, LAYER_SCOPE_FOREGROUND, 0);
    session->finishEdit(session->state, FINISH_DISCARD, 0);
    return polygons < 0 ? RESULT_UNAVAILABLE : 0;
#elif defined(FAULT_EDIT_WITHOUT_MODIFY)
    static_cast<void>(globalLookup);
    EditSession *session = commands->beginEdit(0, 0, EDIT_SCOPE_DIRECT);
    if (session == nullptr) return RESULT_UNAVAILABLE;
    // Adds a point in a session that only reads.
    const double origin[3] = {0, 0, 0};
    session->addPoint(session->state, origin);
    session->finishEdit(session->state, FINISH_KEEP, 0);
    return 0;
#elif defined(FAULT_DIALOG_LEFT_OPEN)
    static_cast<void>(commands);
    auto *panels = static_cast<PanelServices *>(globalLookup(GLOBAL_PANEL_SERVICES, 0));
    if (panels == nullptr) return 0;
    PanelHandle panel = panels->createPanel("Left open", nullptr);
    if (panel != nullptr) panels->openPanel(panel, PANEL_OPEN_MODAL);
    return 0;
#elif defined(FAULT_BREACH_THEN_CRASH)
    // Breaks a rule, then crashes in the same activation.
    static_cast<void>(globalLookup);
    EditSession *session = openSession(commands);
    if (session == nullptr) return RESULT_UNAVAILABLE;
    session->finishEdit(session->state, FINISH_KEEP, 0);
    session->selectPolygon(session->state, nullptr, 1);
    volatile int *nowhere = nullptr;
    *nowhere = 1;
    return 0;
#elif defined(FAULT_HEAP_LAYOUT)
    // Crashes or not by where the heap puts a block of its own: a fault
    // that comes and goes with the heap's layout and the process's addresses.
    static_cast<void>(globalLookup);
    static_cast<void>(commands);
    void *volatile block = std::malloc(100000);
    bool crashes = (reinterpret_cast<uintptr_t>(block) >> 12) % 3 == 0;
    std::free(block);
    if (crashes) *static_cast<volatile int *>(nullptr) = 1;
    return 0;
#elif defined(FAULT_START_HANG)
    static_cast<void>(globalLookup);
    static_cast<void>(commands);
    return 0;
#else
#error "build with one FAULT_ macro"
#endif
}

const ServerTag tags[] = {{"Faults", TAG_CODE_GROUP, 0}, {nullptr, 0, 0}};
const ServerEntry servers[] = {
    {"CommandSequence", "Fault", fault, tags},
    {nullptr, nullptr, nullptr, nullptr},
};

void *start()
{
#if defined(FAULT_START_HANG)
    volatile unsigned spin = 0;
    for (;;) spin = spin + 1u;
#endif
    return reinterpret_cast<void *>(static_cast<uintptr_t>(4));
}
void stop(void *) {}

}  // namespace

MODULE_DESCRIPTOR_EXPORT const ModuleDescriptor _mod_descrip = {
    MODULE_SYNC_VALUE, MODULE_VERSION, MODULE_MACHINE_TYPE, 0, start, stop, servers,
};

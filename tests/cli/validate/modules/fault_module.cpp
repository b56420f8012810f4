// A command module with one fault, chosen when it is built (FAULT_CRASH,
// FAULT_HANG, ...), for the tests of wextools validate: its one command
// "Fault" makes that mistake on every activation that gets far enough
// (FAULT_START_HANG: the module's start-up never returns).
#include <cstdlib>
#include <cstring>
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
#elif defined(FAULT_UNSERVED_MEMBER)
    static_cast<void>(globalLookup);
    EditSession *session = openSession(commands);
    if (session == nullptr) return RESULT_UNAVAILABLE;
    session->addPoint();
    session->finishEdit(session->state, FINISH_DISCARD, 0);
    return 0;
#elif defined(FAULT_DIALOG_LEFT_OPEN)
    static_cast<void>(commands);
    auto *panels = static_cast<PanelServices *>(globalLookup(GLOBAL_PANEL_SERVICES, 0));
    if (panels == nullptr) return 0;
    PanelHandle panel = panels->createPanel("Left open", nullptr);
    if (panel != nullptr) panels->openPanel(panel, PANEL_OPEN_MODAL);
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

#ifdef _WIN32
#define FAULT_EXPORT __declspec(dllexport)
#else
#define FAULT_EXPORT __attribute__((visibility("default")))
#endif

extern "C" FAULT_EXPORT const ModuleDescriptor _mod_descrip = {
    MODULE_SYNC_VALUE, MODULE_VERSION, MODULE_MACHINE_TYPE, 0, start, stop, servers,
};

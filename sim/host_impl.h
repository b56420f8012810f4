// The inside of sim::Host: its settings, records and the state of the
// activation that is running. Shared by the host's source files.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sim/host_text.h"
#include "sim/mesh_impl.h"
#include "sim/rules.h"
#include "sim/sim.h"

namespace sim {

constexpr uint64_t idMark = 0xE1ull << 56;  // the top byte of every element id

// Per-element operations, counted rather than traced.
enum class ElementCall : uint8_t {
    PolygonTag,
    PolygonFlags,
    SelectPoint,
    SelectPolygon,
    SelectEdge,
    GetControlAttribute,
    SetControlAttribute,
    SetPanelAttribute,
    Count_
};

// The selection changes of the open edit session for one kind of element,
// applied when it is kept: the last change of each element, as
// changeSelect or changeDeselect in wanted (0: none), and the range of the
// entries set. The array is kept from one session to the next, all zero
// between them, so that a session pays only for the range it changed.
struct PendingChanges {
    std::vector<uint8_t> wanted;
    size_t first = SIZE_MAX;
    size_t last = 0;

    void note(uint32_t index, bool selected, size_t elements)
    {
        cover(elements);
        mark(index, selected);
    }
    // Room for an entry per element of a mesh of that many.
    void cover(size_t elements)
    {
        if (wanted.size() < elements) wanted.resize(elements, 0);
    }
    void mark(uint32_t index, bool selected)  // index below wanted.size()
    {
        wanted[index] = selected ? changeSelect : changeDeselect;
        if (index < first) first = index;
        if (index > last) last = index;
    }
    bool any() const { return first <= last; }
    void drop()
    {
        if (any())
            std::fill(wanted.begin() + static_cast<ptrdiff_t>(first), wanted.begin() + static_cast<ptrdiff_t>(last) + 1,
                      uint8_t{0});
        first = SIZE_MAX;
        last = 0;
    }
    void apply(Mesh::Impl &mesh, Kind kind)
    {
        if (any()) mesh.applyChanges(kind, wanted.data(), first, last);
        first = SIZE_MAX;
        last = 0;
    }
};

// An edit session as handed out: the record the module sees comes first, so
// that its state handle is the address of this whole record.
struct SessionRecord {
    EditSession record{};
    Host::Impl *host = nullptr;
    bool finished = false;
};

struct PanelRecord;

// One control of a panel; the record the module sees comes first.
struct ControlRecord {
    PanelControl record{};
    PanelRecord *panel = nullptr;
    size_t index = 0;  // position among the panel's controls
    std::string type;
    int32_t value = 0;
    int32_t x = 0, y = 0;
    int32_t tabState = 0;
    ControlEventHandler eventHandler = nullptr;
    void *userData = nullptr;
};

struct PanelRecord {
    Host::Impl *host = nullptr;
    size_t dialog = 0;  // index of its DialogRecord
    std::vector<std::unique_ptr<ControlRecord>> controls;
    PanelOpenHandler openHandler = nullptr;
    PanelKeyHandler keyHandler = nullptr;
    void *userData = nullptr;
    bool destroyed = false;
    bool open = false;
    bool closeRequested = false;
};

struct Host::Impl {
    explicit Impl(Mesh m);
    ~Impl();

    Mesh mesh;
    Mesh::Impl &m() { return mesh.impl(); }

    // Settings.
    std::optional<uintptr_t> productWord;
    int32_t selectionMode = SELECTION_MODE_POLYGONS;
    std::set<std::string, std::less<>> absentGlobals;
    std::vector<int> beginEditFaults;  // countdowns; the call that brings one to 0 fails
    std::array<int32_t, 3> countSkew{};
    std::deque<DialogScript> scripts;
    DialogAnswerer answerer;
    Checks checks = Checks::OurCommands;
    bool guardTexts = false;           // texts handed out in read-only pages with a guard page behind
    uint16_t salt;                     // tells this host's element ids from another's
    std::array<uint32_t, 3> idHigh{};  // by kind: the top half of every id of this host
    // The platform's settings as they were before this host changed them, put back when it goes.
    std::optional<uint32_t> savedCodePage;
    std::optional<std::pair<int32_t, int32_t>> savedDesktop;

    // Records.
    std::vector<JournalEntry> journal;
    std::vector<Message> messages;
    std::vector<DialogRecord> dialogs;
    std::vector<std::string> breaches;
    std::vector<Rule> breachRules;  // the rule of each breach
    struct TraceLog {
        std::vector<std::string> lines;
        std::function<void(const std::string &)> listener;  // told of each line as it comes
        void push_back(std::string line)
        {
            if (listener) listener(line);
            lines.push_back(std::move(line));
        }
        void clear() { lines.clear(); }
    } trace;
    std::function<void(Rule, const std::string &)> breachListener;
    std::array<size_t, static_cast<size_t>(ElementCall::Count_)> elementCalls{};

    // The records the module is handed.
    CommandInterface commands{};
    StateQuery stateQuery{};
    MessageService messageService{};
    PanelServices panelServices{};

    // The running activation. Everything here lives until it returns.
    bool active = false;
    std::vector<std::unique_ptr<SessionRecord>> sessions;
    SessionRecord *openSession = nullptr;
    std::array<PendingChanges, 3> pending;  // the open session's, by kind
    std::vector<std::unique_ptr<PanelRecord>> panels;
    std::vector<HostText> texts;  // by interned name: the copy handed out, made on first use
    int scanDepth = 0;            // scans running: one inside another's callback is refused
    bool ansiNamesBuilt = false;
    base::StringMap<std::vector<uint32_t>> ansiNames;  // converted text -> interned names

    // Records a breach of the rule, unless it is an expected call and only the host's rules are checked.
    void breach(Rule rule, std::string what)
    {
        if (!isHostRule(rule) && checks == Checks::HostRules) return;
        if (breachListener) breachListener(rule, what);
        breaches.push_back(std::move(what));
        breachRules.push_back(rule);
    }
    void count(ElementCall call) { ++elementCalls[static_cast<size_t>(call)]; }
    const char *textOf(uint32_t name)
    {
        if (name == noTag) return nullptr;
        if (name < texts.size() && texts[name]) return texts[name].get();
        return copyText(name);
    }
    const char *copyText(uint32_t name);
    bool fastScans = false;  // the release played has the fast scans and polygonFlags
    void noteRelease();
    void beginActivation();
    void endActivation(int32_t result);

    // Element ids: a mark byte, this host's salt, the kind and the index, so
    // that an id of another host, of another kind, or made up, is told apart.
    uint64_t idPrefix(Kind kind) const
    {
        return idMark | (static_cast<uint64_t>(salt) << 40) |
               (static_cast<uint64_t>(static_cast<uint8_t>(kind) + 1) << 32);
    }
    ElementId makeId(Kind kind, uint32_t index) const
    {
        return reinterpret_cast<ElementId>(static_cast<uintptr_t>(idPrefix(kind) | index));
    }
    // The index an id names, or nullopt (a breach is recorded) when it is not one of this host's ids of that kind.
    std::optional<uint32_t> decodeId(ElementId id, Kind kind, const char *operation)
    {
        auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(id));
        auto index = static_cast<uint32_t>(bits);
        if ((bits >> 32) == (idPrefix(kind) >> 32) && index < m().count(kind)) return index;
        return badId(bits, kind, operation);
    }
    std::optional<uint32_t> badId(uint64_t bits, Kind kind, const char *operation);

    // Host commands.
    int32_t execute(int32_t code, int32_t argumentCount, const HostValue *arguments, int32_t selectionMode);
    std::vector<uint32_t> namesMatching(const char *text, bool ansi);
};

// The host currently serving an activation on this thread, or null. Read
// on every call the module makes, so kept where the executable reaches it
// without a call (the simulated host is linked into programs only).
#if defined(__ELF__)
extern thread_local constinit Host::Impl *activeHostOfThread __attribute__((tls_model("initial-exec")));
#else
extern thread_local constinit Host::Impl *activeHostOfThread;
#endif
inline Host::Impl *currentHost() { return activeHostOfThread; }

// The version number every activation is called with.
constexpr int32_t activationVersion = 1;

// CommandInterface::beginEdit (session.cpp).
EditSession *hostBeginEdit(int32_t pointDataSize, int32_t polygonDataSize, int32_t options) noexcept;

// Fills the "LWPanelServices" record (panel.cpp).
void installPanelServices(PanelServices &services);

// Fills every member of a record that no module may call with a function
// that records a breach naming it (unused_members.cpp).
void fillUnusedMembers(EditSession &record);
void fillUnusedMembers(CommandInterface &record);
void fillUnusedMembers(StateQuery &record);
void fillUnusedMembers(MessageService &record);
void fillUnusedMembers(PanelServices &record);
void fillUnusedMembers(PanelControl &record);

// Runs body, turning any exception of the host's own into a breach of the
// current host, so that none ever reaches the module.
template <class R, class F>
R guarded(const char *operation, R fallback, F &&body) noexcept
{
    try {
        return body();
    } catch (const std::exception &error) {
        if (Host::Impl *host = currentHost())
            host->breach(Rule::HostFailure, std::string(operation) + ": host failure: " + error.what());
    } catch (...) {
        if (Host::Impl *host = currentHost())
            host->breach(Rule::HostFailure, std::string(operation) + ": host failure");
    }
    return fallback;
}

}  // namespace sim

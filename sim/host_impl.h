// The inside of sim::Host: its settings, records and the state of the
// activation that is running. Shared by the host's source files.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/host_memory.h"
#include "sim/host_release.h"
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

// Per-element data areas of a session, of the size beginEdit asked for:
// made zeroed on first use, in blocks that never move, so that an area's
// address holds until the session ends.
class DataAreas {
public:
    void setSize(size_t bytes) { size_ = bytes; }
    size_t size() const { return size_; }
    void *area(uint32_t index);  // null when the size is 0

private:
    static constexpr size_t perBlock = 4096;
    size_t size_ = 0;
    std::vector<std::unique_ptr<char[]>> blocks_;
};

struct SessionRecord;

// An iterator a session handed out: the record the module is handed, in
// host memory, and where it is.
struct IteratorRecord {
    HostBlock block;
    SessionRecord *session = nullptr;
    Kind kind = Kind::Point;
    int32_t scope = LAYER_SCOPE_FOREGROUND;
    bool onlySelected = false;
    uint32_t next = 0;  // the index to look at next
    bool destroyed = false;
};

// An edit session as handed out: the record the module sees, in host
// memory, and what the host keeps of the session.
struct SessionRecord {
    HostBlock block;                // the EditSession the module is handed
    EditSession *record = nullptr;  // the host's view of it
    Host::Impl *host = nullptr;
    uint64_t token = 0;  // the state handle: never the same twice in the process
    bool finished = false;
    int32_t options = 0;
    bool modify = false;                           // opened with the modify option: geometry edits allowed
    std::array<DataAreas, 3> data;                 // by kind
    uint32_t layer = 0;                            // the layer new elements go to
    std::array<size_t, 3> firstNew{};              // elements from these indices on were added in this session
    std::array<std::vector<uint8_t>, 2> removing;  // points, polygons removed in it, until it is kept
    bool edited = false;                           // a geometry edit was made
    std::unique_ptr<Mesh::Impl> before;            // the mesh as it was before the first geometry edit
    // What the element reads hand out, by kind, each until the next such call.
    std::array<HostBlock, 3> infoRecord;
    std::array<HostBlock, 3> infoList;  // the vertex, polygon or edge list of infoRecord
    std::array<HostBlock, 3> idList;    // polygonPoints, edgePolygons, pointEdges
    std::vector<std::unique_ptr<IteratorRecord>> iterators;

    bool removingNow(Kind kind, uint32_t index) const
    {
        if (kind == Kind::Edge) return false;
        const auto &flags = removing[kindIndex(kind)];
        return index < flags.size() && flags[index] != 0;
    }
    bool isNew(Kind kind, uint32_t index) const { return index >= firstNew[kindIndex(kind)]; }
};

// The neighbours of each element of a kind, as the newer element records
// carry them: the edges at each point, the polygons along each edge. One
// list of ids in host memory, made when first asked for, and made anew once
// the mesh has changed.
struct Adjacency {
    uint64_t version = UINT64_MAX;  // the mesh's storage version it was made for
    std::vector<uint32_t> start;    // the neighbours of element i are entries start[i] to start[i + 1] - 1
    HostBlock ids;
    size_t count(uint32_t index) const { return start[index + 1] - start[index]; }
    const ElementId *of(uint32_t index) const
    {
        return reinterpret_cast<const ElementId *>(ids.module()) + start[index];
    }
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
    bool guardMemory = false;          // records, lists and texts handed out in guarded pages
    uint16_t salt;                     // tells this host's element ids from another's
    uint32_t idGeneration = 0;         // changed when the mesh is renumbered: ids from before are refused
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
    std::vector<std::string> notServed;
    std::set<std::string, std::less<>> notServedSeen;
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
    std::function<void(const std::string &)> notServedListener;
    std::array<size_t, static_cast<size_t>(ElementCall::Count_)> elementCalls{};
    std::unordered_map<std::string, size_t> otherCalls;  // the other per-element operations, by name
    // Breaches of calls from other threads, kept apart under their lock
    // until the activation ends.
    std::mutex foreignLock;
    std::vector<std::pair<Rule, std::string>> foreignBreaches;

    // The running activation. Everything here lives until it returns.
    std::atomic<bool> active{false};
    uint64_t activationToken = 0;  // the command record's handle in this activation
    HostBlock commandsBlock;       // the CommandInterface of this activation
    CommandInterface *commands = nullptr;
    ReleaseRecords release;  // what the release played has, decided as the activation begins
    std::vector<std::unique_ptr<SessionRecord>> sessions;
    SessionRecord *openSession = nullptr;
    std::array<PendingChanges, 3> pending;  // the open session's, by kind
    std::vector<std::unique_ptr<PanelRecord>> panels;
    std::vector<HostText> texts;  // by interned name: the copy handed out, made on first use
    int scanDepth = 0;            // scans running: one inside another's callback is refused
    // Changed by every geometry edit and every end of a session, so that a
    // scan whose callback made one reads the mesh and the session anew.
    uint64_t changes = 0;
    bool ansiNamesBuilt = false;
    base::StringMap<std::vector<uint32_t>> ansiNames;  // converted text -> interned names
    size_t ansiNamesFor = 0;                           // the number of names it was built for
    std::vector<std::string> unknownCommands;          // names looked up that the host serves no command of
    int undoGroups = 0;
    std::array<Adjacency, 2> neighbours;  // the edges at each point, the polygons along each edge
    std::vector<HostText> stateTexts;     // the state query's texts handed out in this activation

    // Records a breach of the rule, unless it is an expected call and only the host's rules are checked.
    void breach(Rule rule, std::string what)
    {
        if (!isHostRule(rule) && checks == Checks::HostRules) return;
        if (breachListener) breachListener(rule, what);
        breaches.push_back(std::move(what));
        breachRules.push_back(rule);
    }
    // Records what this host does not serve, once per activation each.
    void unserved(std::string what)
    {
        if (!notServedSeen.insert(what).second) return;
        if (notServedListener) notServedListener(what);
        notServed.push_back(std::move(what));
    }
    // A member of a record this project's commands never call: an expected
    // call of theirs when they are checked.
    void otherMember(const char *member)
    {
        if (checks == Checks::OurCommands)
            breach(Rule::ExpectedCall, std::string(member) + ": called; this project's commands do not call it");
    }
    void count(ElementCall call) { ++elementCalls[static_cast<size_t>(call)]; }
    void countOther(const char *operation) { ++otherCalls[operation]; }
    const char *textOf(uint32_t name)
    {
        if (name == noTag) return nullptr;
        if (name < texts.size() && texts[name]) return texts[name].get();
        return copyText(name);
    }
    const char *copyText(uint32_t name);
    bool fastScans() const { return release.edges; }
    void beginActivation();
    void endActivation(int32_t result);

    // Element ids: a mark byte, this host's salt, the generation of the
    // mesh's numbering, the kind and the index, so that an id of another
    // host, of another kind, of a renumbered mesh, or made up, is told apart.
    uint64_t idPrefix(Kind kind) const
    {
        return idMark | (static_cast<uint64_t>(salt) << 40) | (static_cast<uint64_t>(idGeneration & 0x3F) << 34) |
               (static_cast<uint64_t>(static_cast<uint8_t>(kind) + 1) << 32);
    }
    void noteIdPrefixes()
    {
        for (Kind kind : {Kind::Point, Kind::Polygon, Kind::Edge})
            idHigh[kindIndex(kind)] = static_cast<uint32_t>(idPrefix(kind) >> 32);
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
        if (kind == Kind::Edge) m().deriveEdges();
        if ((bits >> 32) == idHigh[kindIndex(kind)] && index < m().count(kind) && !m().removed(kind, index))
            return index;
        return badId(bits, kind, operation);
    }
    std::optional<uint32_t> badId(uint64_t bits, Kind kind, const char *operation);

    // Host commands.
    int32_t lookup(const char *name);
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

// The host serving the calling thread's activation; when there is none,
// the call is told to the host whose activation runs on another thread (or,
// with none running, the one that ran last, while it lives) as made from
// the wrong thread, and null comes back: the caller then does nothing and
// gives its safe value.
Host::Impl *servingHost(const char *operation);

// The edges at each point (kind Point), or the polygons along each edge
// (kind Edge), of the mesh as it is now (element_reads.cpp).
const Adjacency &elementNeighbours(Host::Impl &host, Kind kind);

// Members of the edge release, called on a host of an older one: a breach
// (session.cpp).
void checkEdgeRelease(Host::Impl *host, const char *operation);

// The four-character code of a polygon type; 0 for one of another type.
inline uint32_t polygonTypeCode(PolygonType type)
{
    switch (type) {
    case PolygonType::Face: return POLYGON_FACE;
    case PolygonType::Patch: return POLYGON_PATCH;
    case PolygonType::Curve: return POLYGON_CURVE;
    default: return 0;
    }
}

// The version number every activation is called with.
constexpr int32_t activationVersion = 1;

// A state or handle token of this process: a mark, then a serial number
// that never repeats, so that one kept from an earlier session or activation
// is told apart from the one in use.
constexpr uint64_t tokenMark = 0x5E55ull << 48;
uint64_t newToken();
inline bool isToken(uint64_t bits) { return (bits >> 48) == (tokenMark >> 48); }

// CommandInterface::beginEdit and beginEditWithEdges (session.cpp).
EditSession *hostBeginEdit(int32_t pointDataSize, int32_t polygonDataSize, int32_t options) noexcept;
EditSession *hostBeginEditWithEdges(int32_t pointDataSize, int32_t edgeDataSize, int32_t polygonDataSize,
                                    int32_t options) noexcept;
// The session a state names, or null after recording why it is unusable (session.cpp).
SessionRecord *sessionFor(Host::Impl *host, EditState state, const char *operation);
// A call of the edit session's member (named "EditSession.<operation>")
// on the session state names: the host serving it, with the call counted,
// and the session; a null session when either is wanting, after recording
// why (session.cpp).
struct SessionCall {
    Host::Impl *host = nullptr;
    SessionRecord *session = nullptr;
};
SessionCall sessionCalled(const char *member, const char *operation, EditState state);
// Ends the session's records once the activation is over (session.cpp).
void retireSession(Host::Impl &host, SessionRecord &session);

// Fills the edit session's members that read elements and lists, and the
// iterators (element_reads.cpp), and those that edit the geometry
// (geometry_edits.cpp).
void installElementReads(EditSession &record);
void installGeometryEdits(EditSession &record);
// Applies a kept session's geometry edits: the removals, and with a removed
// point every polygon that names it (geometry_edits.cpp).
void keepGeometry(Host::Impl &host, SessionRecord &session);
// Puts the mesh back as it was before the session's first geometry edit.
void dropGeometry(Host::Impl &host, SessionRecord &session);

// The global records, one for the process, read-only to modules: their
// members serve the activation running on the calling thread (host.cpp,
// state_query.cpp, panel.cpp).
const StateQuery *stateQueryRecord();
const MessageService *messageRecord();
PanelServices *panelServicesRecord();
void installStateQuery(StateQuery &record);
void installPanelServices(PanelServices &services);

// Keeps a record the host has taken back for a while, among the last few
// taken back in the process, its members traps that tell its use, so that
// a module holding on to it is told rather than reaching a record made
// since at the same address (host.cpp).
void retireRecord(HostBlock block);

// Fills every member of a record that this host does not serve with a
// function that records so and gives a safe value (not_served.cpp); and a
// record taken back with functions that tell its use (retired records).
void fillNotServed(EditSession &record);
void fillNotServed(MessageService &record);
void fillNotServed(PanelServices &record);
void fillNotServed(PanelControl &record);
void fillRetired(EditSession &record);
void fillRetired(CommandInterface &record);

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

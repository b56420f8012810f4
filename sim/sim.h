// The simulated host: a mesh, the host's services as the module sees them
// through host/host.h, and the checks a careful host makes of every call.
//
// A test (or the wextools program) builds a Mesh, wraps it in a Host, sets
// the host's globals and faults, loads the module with Module::load and runs
// commands by name. The Host records what the module did: host commands
// executed, messages shown, dialogs answered, and every breach of the
// host's rules.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "sim/rules.h"

namespace sim {

enum class Kind : uint8_t { Point, Polygon, Edge };
enum class PolygonType : uint8_t { Face, Patch, Other, Curve };

// What a polygon is made of, as given to Mesh::addPolygon.
struct PolygonSpec {
    std::vector<uint32_t> vertices{};  // point indices, in order
    PolygonType type = PolygonType::Face;
    std::optional<std::string> surface = std::nullopt;  // "SURF" tag text, UTF-8; absent when nullopt
    std::optional<std::string> part = std::nullopt;     // "PART" tag text
    std::optional<std::string> color = std::nullopt;    // "COLR" tag text
    bool selected = false;
    uint32_t layer = 0;
};

// A polygon without a tag of that kind, in MeshArrays::tags.
constexpr uint32_t noTag = UINT32_MAX;

// A whole mesh as flat arrays, for Mesh to take over as they are (moved in,
// not copied): what a mesh file reader produces.
struct MeshArrays {
    std::vector<std::array<float, 3>> positions;  // x, y, z of each point
    std::vector<uint32_t> pointLayers;            // layer of each point; empty: all in layer 0
    // The vertices of polygon p are vertices[vertexStart[p]] to
    // vertices[vertexStart[p + 1] - 1]: one entry per polygon and one more.
    // Empty when there are no polygons.
    std::vector<uint32_t> vertexStart;
    std::vector<uint32_t> vertices;       // point indices
    std::vector<PolygonType> types;       // one per polygon; empty: all faces
    std::vector<uint32_t> polygonLayers;  // one per polygon; empty: all in layer 0
    std::vector<std::string> names;       // tag texts, UTF-8
    // Per tag kind (surface, part, colour): one entry per polygon, an index
    // into names or noTag; an empty array gives no polygon that tag.
    std::array<std::vector<uint32_t>, 3> tags;
    std::vector<uint8_t> pointSelected;  // non-zero: selected; empty: none
    std::vector<uint8_t> polygonSelected;
};

// Points, polygons and the edges derived from them, with their selection.
//
// Edges: one per unordered pair of neighbouring vertices of a polygon, the
// closing pair included; a pair naming the same vertex twice makes none.
// Edge indices follow first appearance when walking the polygons in index
// order, each vertex list in order, closing pair last; an edge belongs to the
// layer of the polygon that first makes it. They are derived when first
// asked for (an edge count, an edge, an edge selection that is not empty),
// not before. Layer scope 1 is the set of foreground layers (layer 0 alone
// by default): the host's counts, scans and selection commands see only the
// elements of those layers.
class Mesh {
public:
    Mesh();
    // Takes the arrays over; throws std::invalid_argument when they do not
    // fit together (sizes, offsets, a vertex or name index out of range).
    explicit Mesh(MeshArrays arrays);
    ~Mesh();
    Mesh(Mesh &&) noexcept;
    Mesh &operator=(Mesh &&) noexcept;
    Mesh(const Mesh &);
    Mesh &operator=(const Mesh &);

    uint32_t addPoint(float x, float y, float z, bool selected = false, uint32_t layer = 0);
    uint32_t addPolygon(PolygonSpec spec);  // vertices must name existing points
    void setForegroundLayers(std::vector<uint32_t> layers);
    const std::vector<uint32_t> &foregroundLayers() const;
    void reserve(size_t points, size_t polygons, size_t vertices = 0);

    size_t pointCount() const;
    size_t polygonCount() const;
    size_t edgeCount() const;  // derives the edges on first use

    struct Point {
        float x, y, z;
        uint32_t layer;
    };
    Point point(uint32_t index) const;
    std::span<const uint32_t> vertices(uint32_t polygon) const;
    PolygonType type(uint32_t polygon) const;
    uint32_t polygonLayer(uint32_t polygon) const;
    // Tag text of a polygon (TAG_SURFACE, TAG_PART, TAG_COLOR), or nullopt.
    std::optional<std::string_view> tag(uint32_t polygon, uint32_t tagType) const;
    std::pair<uint32_t, uint32_t> edgePoints(uint32_t edge) const;   // as first met
    std::optional<uint32_t> findEdge(uint32_t a, uint32_t b) const;  // either order

    bool isSelected(Kind kind, uint32_t index) const;
    void setSelected(Kind kind, uint32_t index, bool selected);
    void clearSelection(Kind kind);
    std::vector<uint32_t> selected(Kind kind) const;  // ascending indices
    size_t selectedCount(Kind kind) const;
    // Selected in the foreground layers: what the host's count of selected
    // elements gives a module (without any setCountSkew).
    size_t selectedInForeground(Kind kind) const;
    // Changes with every change of the points and polygons made through an
    // edit session of the host (not with selections): equal before and
    // after a run that changed no geometry.
    uint64_t geometryVersion() const;

    struct Impl;
    Impl &impl() { return *impl_; }
    const Impl &impl() const { return *impl_; }
    const Impl *impl_ptr() const { return impl_.get(); }

private:
    std::unique_ptr<Impl> impl_;
};

// One host command as the module executed it.
struct JournalEntry {
    std::string name;                              // the name looked up; "" for an unknown code
    std::vector<std::optional<std::string>> args;  // the texts as handed over, bytes unchanged; nullopt for null
};

enum class MessageKind : uint8_t { Info, Error, Warning };
struct Message {
    MessageKind kind;
    std::string text;
    std::optional<std::string> detail;
};

// One step of the scripted user at a dialog, run inside openPanel.
struct DialogStep {
    enum class Action : uint8_t {
        Type,          // types value into the number field; the host then calls its event handler
        TypeSilently,  // types value with no event delivered
        Key,           // presses key value; the host calls the panel's key handler
        Accept,        // presses OK: openPanel gives 1
        Cancel,        // presses Cancel: openPanel gives 0
    };
    Action action;
    int32_t value = 0;
};
using DialogScript = std::vector<DialogStep>;

// What one dialog showed and how it ended.
struct DialogRecord {
    std::string title;
    std::vector<std::string> controlTypes;   // type names in order of adding
    std::vector<std::string> controlLabels;  // labels in order of adding
    int32_t initial = 0;                     // number field value when the panel opened
    int32_t answered = 0;                    // number field value when it closed
    bool accepted = false;
    int32_t x = 0, y = 0, width = 0, height = 0;      // panel attributes as set
    std::vector<std::vector<std::string>> textLines;  // the text-line list of each TextControl, in order
    // Attribute sets, user actions and handler calls, in order:
    //   "panel x 240", "panel y 175", "panel width 220", "panel height 65",
    //   "panel openHandler", "panel userData", "panel keyHandler", "panel attribute <code>";
    //   "control <i> x 4", "control <i> y 0", "control <i> value 5", "control <i> eventHandler",
    //   "control <i> userData", "control <i> tab 0", "control <i> attribute <code>"
    //     (<i>: the control's position in order of adding, from 0);
    //   "open", "call openHandler", "type 5", "type silently 5", "call eventHandler <i>",
    //   "key 13", "call keyHandler 13 = 1", "closePanel", "accept", "cancel",
    //   "script ended: cancel".
    std::vector<std::string> events;
};

// A dialog while it is open, as its user sees it.
struct OpenDialog {
    const DialogRecord &shown;           // title, controls with their labels and text lines, events so far
    std::optional<int32_t> numberField;  // what the number field holds now; nullopt without one
};

// A live user at the dialogs (Host::setDialogAnswerer): asked inside
// openPanel, on the thread of the activation, once the open handler has run,
// for the steps to play; asked again while the panel stays open after them.
// An empty script cancels. It may take as long as it likes: the module waits
// for it as it waits for the host's own dialog.
using DialogAnswerer = std::function<DialogScript(const OpenDialog &)>;

// The host a module runs on. Unless told otherwise its product word is
// productWord(2300, 11) (build above 2285, major version above 8), its
// selection mode polygons, and every global is present:
//   "Product Info"        the product word itself (null when absent)
//   "LWM: State Query 3"  StateQuery: the object's layers by scope (layer
//                         n + 1 of the host is layer n of the mesh), their
//                         bounds, the current surface "Default", the object
//                         "Unnamed1", no vertex maps; selectionMode gives
//                         setSelectionMode's value
//   "Info Messages 2"     MessageService; every message is recorded in messages()
//   "LWPanelServices"     PanelServices; openPanel plays the next queued DialogScript,
//                         or else asks the DialogAnswerer
// Any other name gives null. These records are the process's, one each,
// read-only to modules (but for the panel services' user data and lookup),
// and serve the activation running on the calling thread.
//
// Host commands (lookupCommand, executeCommand, and evaluate of a line of
// the command's name and its arguments, words or texts in double quotes),
// all on the foreground layers:
//   "SEL_POLYGON" "SET" "SURFACE" name | "PART" name | "FACE" | "PATCH" adds
//   the matching polygons to the selection ("PART" with a null name: those
//   without a part); "SET" alone adds every polygon; "SEL_POINT" and
//   "SEL_EDGE" take "SET" (every element) and "CLEAR", as does "SEL_POLYGON".
//   On builds above 2285 a name argument is compared with the host's UTF-8
//   names converted to the ANSI code page (a name that fails to convert
//   matches nothing); on older builds, byte for byte as given. They give
//   COMMAND_ERROR_NONE. Any other command, or form of these, executes
//   nothing and is noted as not served here (notServed). Every execution is
//   journaled, also a refused one. The undo groups are taken and do nothing:
//   this host keeps no undo.
//
// Edit sessions: scans visit the elements of the layer scope in index order
// (edges in their order of first appearance); a callback that returns
// non-zero ends the scan, which then gives that value. Scopes: the
// foreground and the selected layers are the foreground, the primary layer
// its lowest, the background every other layer, all and the non-empty ones
// every layer, the empty ones none. Counts with mode 1 give the selected
// elements (plus any setCountSkew), with mode 2 those removed in the
// session, with any other mode all of them. Reads see the selection as it
// was when the session began; its changes are applied in order when it is
// finished with FINISH_KEEP and dropped otherwise. Every member of the
// record the host's releases define is served (host/edit_session.h): the
// element reads, lists, data areas and iterators, and the geometry edits of
// a session opened with EDIT_OPTION_MODIFY, seen by the session's own reads
// as they are made, the mesh's when it is kept, undone otherwise (a removed
// point takes the polygons that name it along; removed elements go at the
// end of the activation, the others then numbered anew). What this host
// keeps nothing of (vertex maps, patches of curves, smoothing groups, the
// continuity of curves, other polygon and tag types) is noted as not
// served here, and the call does nothing and gives 0 or null. Element ids
// encode this host, the generation of the mesh's numbering, the kind and
// the index, and are checked on every use. Texts handed out (polygonTag,
// the surface of a PolygonInfo, the state query's) are one copy per
// distinct name, readable until the activation returns and freed then, as
// are the element records and lists, and the panel records, so that a
// module keeping one is caught by the sanitizers; the command and session
// records are kept a while longer, every member telling its use.
//
// The records handed out are laid out as the host lays them out
// (host/host.h), as long as the release played has them; with guarded
// memory (setGuardedMemory) in read-only pages with an inaccessible page
// where the release's record ends (sim/host_memory.h). Each activation's
// command record and each session have a handle of their own, never given
// twice in the process.
//
// Breaches recorded, each under its rule (sim/rules.h; the expected calls
// only while setChecks asks for them): a second session while one is open; a
// session not finished exactly once by the end of the activation; any
// session operation after finishEdit; a record, session or command handle
// of an earlier activation; executeCommand, evaluate or openPanel while a
// session is open; a scan started, or its session finished, inside a
// scan's callback; a result other than 0 or 2 (one the host does not
// define, above 5 or negative, under the host's rules); a panel not
// destroyed exactly once; a panel or control used after destroyPanel; ids
// of another host or kind, naming no element, or of one removed; an
// element outside the session's layers changed; a geometry edit in a
// session without the modify option; a call from another thread than the
// activation's, or when no activation runs; a member or record of a release
// later than the host's (the edge members, the fast scans and polygonFlags
// below build 998 and major version 9, unless the host is in edges mode (or
// gives a mode of no release), the
// vertex map members below 9.6, those from polygonSurface on below 11);
// layer scope other than 1, beginEdit arguments other than (0, 0, 0x8002),
// finishEdit codes other than 0 and 4 or selection flags other than 0, a
// string argument offered as a writable buffer, select values other than 0
// and 1, selected-only other than 0 and 1, argument types other than 1, a
// selection-mode argument other than 1, a use code other than 0, openPanel
// flags other than 3, and a member this project's commands do not call.
class Host {
public:
    explicit Host(Mesh mesh = Mesh());
    ~Host();
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    Mesh &mesh();
    const Mesh &mesh() const;

    static uintptr_t productWord(int32_t build, int32_t major);
    void setProductWord(std::optional<uintptr_t> word);  // nullopt: "Product Info" absent
    void setSelectionMode(int32_t mode);
    void setGlobalAvailable(std::string_view name, bool available);
    // Which rules are checked (sim/rules.h): by default the host's rules and
    // the expected calls of this project's commands; Checks::HostRules for
    // any other module. With only the host's rules, "addPanelControl" also
    // makes controls of types this host does not know, which show nothing.
    void setChecks(Checks checks);
    // Records, lists and texts handed out in read-only pages with an
    // inaccessible page behind each (sim/host_memory.h), where the platform
    // allows; off by default.
    void setGuardedMemory(bool guarded);

    // Builds now what the host otherwise builds inside the first command
    // that needs it, so that a run of one command takes as long as it does
    // on a host that has run others: the indices of the polygons by surface
    // and by part, an entry per element for the changes of an edit session,
    // and, in edges mode, the edges. Commands give the same results
    // either way; a mesh changed afterwards has its indices built again when
    // next needed.
    void prepare();

    // Faults.
    void failBeginEdit(int nth);                  // the nth beginEdit from now (1 = next) gives null
    void setCountSkew(Kind kind, int32_t delta);  // count of selected reports delta more

    // The scripted user: each openPanel takes the next script; none left
    // cancels, unless a live user answers (setDialogAnswerer).
    void queueDialog(DialogScript script);
    // The live user, asked by each openPanel that finds no queued script
    // left; an empty function takes it away.
    void setDialogAnswerer(DialogAnswerer answerer);

    // The platform's settings, where the platform is ours (not on Windows,
    // where they are the system's and these do nothing). They are the
    // process's: the host puts back what it found when it is destroyed.
    void setAnsiCodePage(uint32_t codePage);
    void setDesktopSize(int32_t width, int32_t height);

    // Records, kept across runs until clearRecords.
    const std::vector<JournalEntry> &journal() const;
    const std::vector<Message> &messages() const;
    const std::vector<DialogRecord> &dialogs() const;
    // Every breach of the host's rules, one line each, "<operation>: <what>",
    // e.g. "beginEdit: an edit session is already open",
    // "scanPolygons: edit session used after finishEdit",
    // "selectPolygon: bad id: id of another kind of element",
    // "activation: edit session not finished", "activation: result 7".
    const std::vector<std::string> &breaches() const;
    // The rule each breach broke, in the same order.
    const std::vector<Rule> &breachRules() const;
    // What the module asked for that this host does not serve, once per
    // activation each, one line each, "<what>: not served by the simulated
    // host, ..." (e.g. "EditSession.chooseVertexMap: not served by the
    // simulated host, which keeps no vertex maps; the call did nothing and
    // gave 0"): no breach of a rule, but what the run cannot tell.
    const std::vector<std::string> &notServed() const;
    // The service calls in order, one entry each:
    //   "global <name>" (every lookup, also of absent or unknown names),
    //   "lookupCommand <name>", "executeCommand <name>" ("" after the blank
    //   for an unknown code), "beginEdit" (also when it gives null),
    //   "finishEdit(<code>)", "countPoints(mode=<m>)", "countPolygons(mode=<m>)",
    //   "countEdges(mode=<m>)", "scanPoints", "scanPolygons", "scanEdges",
    //   "fastScanPoints(selected=<s>)", "fastScanPolygons(selected=<s>)",
    //   "fastScanEdges(selected=<s>)", "selectionMode", "info", "error",
    //   "warning", "createPanel", "addPanelControl <type>", "openPanel",
    //   "closePanel", "destroyPanel".
    // Per-element calls are only counted, by elementCalls: "polygonTag",
    // "polygonFlags", "selectPoint", "selectPolygon", "selectEdge",
    // "getControlAttribute", "setControlAttribute", "setPanelAttribute", and
    // every other member of an edit session by its name ("pointInfo",
    // "addPoint", ...), and "ElementIterator.next".
    const std::vector<std::string> &trace() const;
    size_t elementCalls(std::string_view operation) const;
    // Told of each line of the trace, each breach and each thing not served
    // as it is recorded, on
    // the thread of the call, before the call returns: what a run that may
    // end inside the module's code (a crash) must not lose.
    struct Listener {
        std::function<void(const std::string &line)> call;
        std::function<void(Rule rule, const std::string &breach)> breach;
        std::function<void(const std::string &line)> notServed;  // each line notServed gets, as it gets it
    };
    void setListener(Listener listener);
    void clearRecords();

    struct Impl;
    Impl &impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// Runs one activation of the routine on the host exactly as Module::run
// runs a command: the host's GlobalLookup and CommandInterface, then the
// end-of-run checks, after which everything handed out during the run is
// freed. Lets a test run a routine of its own as if it were a command.
// Nullopt when the routine is null.
std::optional<int32_t> runActivation(ActivationFunction activate, Host &host);

// What a module file is, told from its headers alone, before any of it is
// mapped: a loader that maps a file shorter than its headers say ends the
// program with a bus error when it touches the part that is not there.
enum class ModuleFileKind : uint8_t {
    Loadable,        // a shared library of this system, processor and word size, as long as its headers say
    Unreadable,      // missing, a folder, or not to be read
    NotALibrary,     // no shared library of a kind this system or Windows loads
    Truncated,       // shorter than its headers say
    OtherMachine,    // a library of this system's kind for another processor or word size
    WindowsLibrary,  // a Windows DLL, here where the system is not Windows
    ElfLibrary,      // a shared library of Linux and its kin (ELF), here on Windows
};

// Looks at the file's headers; for any kind but Loadable, error gets one
// line naming the file and what it is.
ModuleFileKind inspectModuleFile(const std::string &path, std::string &error);

// A loaded module file: its descriptor as the host reads it and its commands.
class Module {
public:
    struct Tag {
        std::string text;
        uint32_t code;
    };
    struct Command {
        std::string className;
        std::string name;
        ActivationFunction activate;
        std::vector<Tag> tags;
    };

    // Refuses a file that inspectModuleFile does not find Loadable, then opens
    // the file, checks the descriptor, calls start-up and registers the
    // "CommandSequence" servers. Null with a message in error on failure.
    static std::unique_ptr<Module> load(const std::string &path, std::string &error);
    ~Module();  // calls shut-down and unloads

    const ModuleDescriptor &descriptor() const;
    const std::vector<Command> &commands() const;
    const Command *find(std::string_view name) const;

    // Runs a command as the host would: one activation with the host's
    // GlobalLookup and CommandInterface, then the end-of-run checks.
    // Nullopt when the module has no command of that name.
    std::optional<int32_t> run(std::string_view name, Host &host) const;

private:
    Module();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim

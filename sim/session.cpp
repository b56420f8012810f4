// Edit sessions: their life, counts, scans, tags and selection changes, each
// call checked against the session's life and the interface's values.
//
// A session reads the selection as it was when the session began: its own
// changes are kept aside and applied, in order, when it is finished with
// FINISH_KEEP, or dropped with any other code. Its geometry edits
// (geometry_edits.cpp) are seen by its own reads as they are made.
#include "sim/host_impl.h"

namespace sim {

namespace {

// What the host's interface defines beyond what this project's commands
// pass: layer scopes 0 (primary) to 6, finishEdit codes 0 to 6 and the four
// selection flags, beginEdit's per-element data sizes of any size and its
// options a selection scope 0 to 2, with or without the modify bit.
constexpr int32_t lastLayerScope = LAYER_SCOPE_NON_EMPTY;
constexpr int32_t lastFinishCode = EDIT_ERROR_BAD_VERTEX_MAP;
constexpr int32_t finishSelectionFlags = 0xF;

bool editArgumentsDefined(int32_t pointDataSize, int32_t polygonDataSize, int32_t options)
{
    return pointDataSize >= 0 && polygonDataSize >= 0 && (options & ~EDIT_OPTION_MODIFY) >= 0 &&
           (options & ~EDIT_OPTION_MODIFY) <= EDIT_SCOPE_DIRECT;
}

// The layers a scope holds, of the mesh as it is: the foreground for
// LAYER_SCOPE_FOREGROUND and the selected layers; its lowest layer for the
// primary one; every other layer for the background; every layer for all
// and for those that hold something; none for the empty ones. Removed
// elements are in none.
struct LayerScope {
    int32_t scope;
    uint32_t primary;

    LayerScope(const Mesh::Impl &mesh, int32_t layerScope) : scope(layerScope), primary(UINT32_MAX)
    {
        for (uint32_t layer : mesh.foreground) primary = std::min(primary, layer);
    }
    bool foreground() const { return scope == LAYER_SCOPE_FOREGROUND || scope == LAYER_SCOPE_SELECTED; }
    bool holds(const Mesh::Impl &mesh, uint32_t layer) const
    {
        if (layer == Mesh::Impl::removedLayer) return false;
        switch (scope) {
        case LAYER_SCOPE_PRIMARY: return layer == primary;
        case LAYER_SCOPE_BACKGROUND: return !mesh.layerInForeground(layer);
        case LAYER_SCOPE_ALL:
        case LAYER_SCOPE_NON_EMPTY: return true;
        case LAYER_SCOPE_EMPTY: return false;
        default: return mesh.layerInForeground(layer);
        }
    }
};

// A scope the module passes: this project's commands pass the foreground; a
// scope the host does not define is taken as the foreground.
int32_t checkScope(Host::Impl *host, int32_t layerScope, const char *operation)
{
    if (layerScope == LAYER_SCOPE_FOREGROUND) return layerScope;
    bool defined = layerScope >= 0 && layerScope <= lastLayerScope;
    host->breach(defined ? Rule::ExpectedCall : Rule::Argument,
                 std::string(operation) + ": layer scope " + std::to_string(layerScope));
    return defined ? layerScope : LAYER_SCOPE_FOREGROUND;
}

bool checkSelectedOnly(Host::Impl *host, int32_t selectedOnly, const char *operation)
{
    if (selectedOnly == 0 || selectedOnly == 1) return selectedOnly == 1;
    host->breach(Rule::ExpectedCall, std::string(operation) + ": selected-only " + std::to_string(selectedOnly));
    return false;
}

const char *const countNames[] = {"countPoints", "countPolygons", "countEdges"};
const char *const scanNames[] = {"scanPoints", "scanPolygons", "scanEdges"};
const char *const fastScanNames[] = {"fastScanPoints", "fastScanPolygons", "fastScanEdges"};
const char *const selectNames[] = {"selectPoint", "selectPolygon", "selectEdge"};
const ElementCall selectCalls[] = {ElementCall::SelectPoint, ElementCall::SelectPolygon, ElementCall::SelectEdge};

}  // namespace

// Members of the edge release on a host of an older one: a fault of the
// module, which must keep to what its host has.
void checkEdgeRelease(Host::Impl *host, const char *operation)
{
    if (host->release.edges) return;
    HostRelease release = releaseOf(host->productWord.value_or(0));
    host->breach(Rule::ReleaseMember, std::string(operation) + ": not on a host of build " +
                                          std::to_string(release.build) + ", major version " +
                                          std::to_string(release.major));
}

SessionRecord *sessionFor(Host::Impl *host, EditState state, const char *operation)
{
    auto token = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(state));
    // The open session is the one nearly every call names.
    if (host->openSession != nullptr && host->openSession->token == token) return host->openSession;
    // Newest first: the open session, if any, is the last one.
    for (auto it = host->sessions.rbegin(); it != host->sessions.rend(); ++it) {
        const auto &session = *it;
        if (session->token != token) continue;
        if (session->finished) {
            host->breach(Rule::SessionUse, std::string(operation) + ": edit session used after finishEdit");
            return nullptr;
        }
        return session.get();
    }
    if (isToken(token))
        host->breach(Rule::StaleRecord, std::string(operation) + ": the edit session of an earlier activation");
    else
        host->breach(Rule::SessionUse, std::string(operation) + ": not an edit session of this activation");
    return nullptr;
}

SessionCall sessionCalled(const char *member, const char *operation, EditState state)
{
    Host::Impl *host = servingHost(operation);
    if (host == nullptr) return {};
    host->countOther(operation);
    host->otherMember(member);
    return {host, sessionFor(host, state, operation)};
}

namespace {

void finishEdit(EditState state, int32_t code, int32_t selectionFlags) noexcept
{
    guarded<int32_t>("finishEdit", 0, [&]() -> int32_t {
        Host::Impl *host = servingHost("finishEdit");
        if (host == nullptr) return 0;
        host->trace.push_back("finishEdit(" + std::to_string(code) + ")");
        SessionRecord *session = sessionFor(host, state, "finishEdit");
        if (session == nullptr) return 0;
        if (code != FINISH_KEEP && code != FINISH_DISCARD)
            host->breach(code >= 0 && code <= lastFinishCode ? Rule::ExpectedCall : Rule::Argument,
                         "finishEdit: code " + std::to_string(code));
        if (selectionFlags != 0)
            host->breach((selectionFlags & ~finishSelectionFlags) == 0 ? Rule::ExpectedCall : Rule::Argument,
                         "finishEdit: selection flags " + std::to_string(selectionFlags));
        // The scan running stops once its callback returns.
        if (host->scanDepth > 0) host->breach(Rule::ScanReentered, "finishEdit: inside a scan's callback");
        session->finished = true;
        ++host->changes;
        if (host->openSession == session) host->openSession = nullptr;
        for (Kind kind : {Kind::Point, Kind::Polygon, Kind::Edge}) {
            PendingChanges &changes = host->pending[kindIndex(kind)];
            if (code == FINISH_KEEP)
                changes.apply(host->m(), kind);
            else
                changes.drop();
        }
        if (code == FINISH_KEEP)
            keepGeometry(*host, *session);
        else
            dropGeometry(*host, *session);
        return 0;
    });
}

template <Kind kind>
int32_t countElements(EditState state, int32_t layerScope, int32_t mode) noexcept
{
    const char *name = countNames[kindIndex(kind)];
    return guarded<int32_t>(name, 0, [&]() -> int32_t {
        Host::Impl *host = servingHost(name);
        if (host == nullptr) return 0;
        host->trace.push_back(std::string(name) + "(mode=" + std::to_string(mode) + ")");
        SessionRecord *session = sessionFor(host, state, name);
        if (session == nullptr) return 0;
        if (kind == Kind::Edge) checkEdgeRelease(host, name);
        const LayerScope scope(host->m(), checkScope(host, layerScope, name));
        Mesh::Impl &mesh = host->m();
        if (kind == Kind::Edge) mesh.deriveEdges();
        size_t k = kindIndex(kind);
        if (mode == COUNT_MODE_DELETED) {
            int32_t removing = 0;
            for (uint32_t i = 0; i < mesh.count(kind); ++i)
                removing += session->removingNow(kind, i) && scope.holds(mesh, mesh.layerOf(kind, i));
            return removing;
        }
        if (scope.foreground()) {
            // The selected count is kept as selections change.
            if (mode != COUNT_MODE_SELECTED) return static_cast<int32_t>(mesh.foregroundCount[k]);
            return static_cast<int32_t>(static_cast<int64_t>(mesh.selectedForeground[k]) + host->countSkew[k]);
        }
        int64_t counted = 0;
        const auto &flags = mesh.flags(kind);
        for (uint32_t i = 0; i < mesh.count(kind); ++i)
            counted += scope.holds(mesh, mesh.layerOf(kind, i)) && (mode != COUNT_MODE_SELECTED || flags[i] != 0);
        return static_cast<int32_t>(counted + (mode == COUNT_MODE_SELECTED ? host->countSkew[k] : 0));
    });
}

// Calls visit(index, selected) for every element of the kind in the layer
// scope, in index order, only the selected ones with onlySelected; a
// non-zero result ends the walk and is given back, as a scan callback's
// does, and so does the end of the session (finished from a callback).
// Elements added during the walk are not visited; the mesh's arrays are
// read anew after a callback that changed anything (Host::Impl::changes),
// and visit.changed() is called for the caller to read what it holds anew.
template <typename Step>
int32_t visitScope(Host::Impl &host, const SessionRecord &session, Kind kind, const LayerScope &scope,
                   bool onlySelected, Step &visit)
{
    Mesh::Impl &mesh = host.m();
    if (kind == Kind::Edge) mesh.deriveEdges();
    const size_t total = mesh.count(kind);
    if (onlySelected && scope.foreground() && mesh.selectedForeground[kindIndex(kind)] == 0) return 0;
    const uint8_t *flags = mesh.flags(kind).data();
    uint64_t seen = host.changes;
    if (scope.foreground() && mesh.allInForeground(kind)) {
        // The common case: no layer to look at.
        for (size_t i = 0; i < total; ++i) {
            if (onlySelected && flags[i] == 0) continue;
            int32_t result = visit(static_cast<uint32_t>(i), flags[i] != 0);
            if (result != 0) return result;
            if (host.changes != seen) {
                if (session.finished) return 0;
                seen = host.changes;
                flags = mesh.flags(kind).data();
                visit.changed();
            }
        }
        return 0;
    }
    for (size_t i = 0; i < total; ++i) {
        auto index = static_cast<uint32_t>(i);
        if (onlySelected && flags[i] == 0) continue;
        if (!scope.holds(mesh, mesh.layerOf(kind, index))) continue;
        int32_t result = visit(index, flags[i] != 0);
        if (result != 0) return result;
        if (host.changes != seen) {
            if (session.finished) return 0;
            seen = host.changes;
            flags = mesh.flags(kind).data();
            visit.changed();
        }
    }
    return 0;
}

// The body of a scan's loop, kept in the loop: it runs once per element.
// (GCC takes the attribute there; clang inlines such a lambda by itself.)
#if defined(__GNUC__) && !defined(__clang__)
#define WEX_INLINE __attribute__((always_inline))
#else
#define WEX_INLINE
#endif

// A scan may not start inside another scan's callback: the host's scans
// are not re-entrant. Counts the scan as running while it lives.
class ScanRunning {
public:
    ScanRunning(Host::Impl *host, const char *operation) : host_(host), refused_(host->scanDepth > 0)
    {
        if (refused_) host->breach(Rule::ScanReentered, std::string(operation) + ": inside another scan's callback");
        ++host_->scanDepth;
    }
    ~ScanRunning() { --host_->scanDepth; }
    ScanRunning(const ScanRunning &) = delete;
    ScanRunning &operator=(const ScanRunning &) = delete;
    bool refused() const { return refused_; }

private:
    Host::Impl *host_;
    bool refused_;
};

// A scan's callback may not be null.
bool checkCallback(Host::Impl *host, bool present, const char *operation)
{
    if (present) return true;
    host->breach(Rule::Argument, std::string(operation) + ": null callback");
    return false;
}

// What a classic scan of each kind hands its callback.
template <Kind kind>
struct InfoOf;
template <>
struct InfoOf<Kind::Point> {
    using Record = PointInfo;
    using Callback = PointScanCallback;
    static constexpr const char *name = "PointInfo";
};
template <>
struct InfoOf<Kind::Polygon> {
    using Record = PolygonInfo;
    using Callback = PolygonScanCallback;
    static constexpr const char *name = "PolygonInfo";
};
template <>
struct InfoOf<Kind::Edge> {
    using Record = EdgeInfo;
    using Callback = EdgeScanCallback;
    static constexpr const char *name = "EdgeInfo";
};

// The id of the element index places after the one base names: ids carry
// the index in their low 32 bits.
ElementId offsetId(ElementId base, uint32_t index)
{
    return reinterpret_cast<ElementId>(reinterpret_cast<uintptr_t>(base) | index);
}

// One element of a fast scan: its id handed to the callback.
struct FastStep {
    FastScanCallback callback;
    void *data;
    ElementId base;
    int32_t operator()(uint32_t index, bool) { return callback(data, offsetId(base, index)); }
    void changed() {}
};

// What a scan reads of the mesh and of its session, taken into locals: the
// callback is opaque, so whatever it could reach would otherwise be read
// again after it. Taken anew when a callback has changed anything.
template <Kind kind>
struct ScanArrays {
    const uint32_t *vertexStart, *vertices, *surfaces, *layers;
    const PolygonType *types;
    uint32_t soleLayer;
    const std::pair<uint32_t, uint32_t> *edges;
    const std::array<float, 3> *positions;
    HostText *texts;
    const uint8_t *removing;  // the session's removals of this kind, or null for none
    size_t removingSize;
    // The lists the newer records carry, where the release has them (else null).
    const uint32_t *neighbourStart;
    const ElementId *neighbourIds;
    uint64_t changes;

    ScanArrays(Host::Impl *host, const SessionRecord &session)
    {
        Mesh::Impl &mesh = host->m();
        // The surface texts handed out: the table is sized to the names, so
        // that each polygon costs one look-up (and the first of a name a copy).
        if (host->texts.size() < mesh.names.size()) host->texts.resize(mesh.names.size());
        vertexStart = mesh.vertexStart.data();
        vertices = mesh.vertices.data();
        surfaces = mesh.tags[0].data();
        types = mesh.polygonTypes.data();
        soleLayer = mesh.soleLayer[kindIndex(kind)];
        layers = kind == Kind::Point     ? mesh.pointLayers.data()
                 : kind == Kind::Polygon ? mesh.polygonLayers.data()
                                         : mesh.edgeLayer.data();
        edges = mesh.edges.data();
        positions = mesh.positions.data();
        texts = host->texts.data();
        removing = nullptr;
        removingSize = 0;
        if (kind != Kind::Edge && !session.removing[kindIndex(kind)].empty()) {
            removing = session.removing[kindIndex(kind)].data();
            removingSize = session.removing[kindIndex(kind)].size();
        }
        neighbourStart = nullptr;
        neighbourIds = nullptr;
        if (kind != Kind::Polygon && host->release.edges) {
            const Adjacency &neighbours = elementNeighbours(*host, kind);
            neighbourStart = neighbours.start.data();
            neighbourIds = neighbours.of(0);
        }
        changes = host->changes;
    }
    int32_t flagsOf(uint32_t index, bool selected) const
    {
        bool removed = removing != nullptr && index < removingSize && removing[index] != 0;
        return (selected ? ELEMENT_SELECTED : 0) | (removed ? ELEMENT_DELETED : 0);
    }
};

// Makes the list room for count ids (64 at the least); the room made.
size_t growList(HostBlock &list, size_t count, bool guarded)
{
    const size_t room = std::max<size_t>(count, 64);
    list = HostBlock::make(room * sizeof(uintptr_t), room * sizeof(uintptr_t), 8, guarded, "a list of element ids");
    return room;
}

// One element of a classic scan: its record filled in, the callback
// called. Everything the loop reads is kept here by value, where no
// callback can be thought to change it, and read anew when one has changed
// the mesh or the session (changed()).
template <Kind kind>
struct ScanStep {
    using Record = typename InfoOf<kind>::Record;
    using Callback = typename InfoOf<kind>::Callback;

    Host::Impl *host;
    const SessionRecord *session;
    Record *record;        // the host's view of the scan's record
    const Record *handed;  // the module's
    Callback callback;
    void *data;
    // The point ids of one polygon's vertices, made for each polygon in turn
    // in one list of host memory that grows to the largest polygon. They
    // are written as integers, so that no store into the list can be taken
    // for one into the mesh's arrays.
    HostBlock *list;
    size_t listSize = 0;
    uintptr_t *ids = nullptr;
    const ElementId *handedIds = nullptr;
    uintptr_t base, pointBase;
    DataAreas *areas;
    ScanArrays<kind> arrays;

    ScanStep(Host::Impl *scanHost, SessionRecord *scanSession, Record *hostRecord, const Record *moduleRecord,
             Callback scanCallback, void *scanData, HostBlock &idList)
        : host(scanHost), session(scanSession), record(hostRecord), handed(moduleRecord), callback(scanCallback),
          data(scanData), list(&idList), base(reinterpret_cast<uintptr_t>(scanHost->makeId(kind, 0))),
          pointBase(reinterpret_cast<uintptr_t>(scanHost->makeId(Kind::Point, 0))),
          areas(scanSession->data[kindIndex(kind)].size() != 0 ? &scanSession->data[kindIndex(kind)] : nullptr),
          arrays(scanHost, *scanSession)
    {
        if (kind == Kind::Polygon) grow(64);
        if (arrays.soleLayer != Mesh::Impl::mixedLayers) record->layer = static_cast<int32_t>(arrays.soleLayer) + 1;
    }
    void grow(size_t count)
    {
        listSize = growList(*list, count, host->guardMemory);
        ids = list->hostAs<uintptr_t>();
        handedIds = reinterpret_cast<const ElementId *>(list->module());
    }
    void changed() { arrays = ScanArrays<kind>(host, *session); }

    WEX_INLINE int32_t operator()(uint32_t index, bool selected)
    {
        record->id = reinterpret_cast<ElementId>(base | index);
        if (arrays.soleLayer == Mesh::Impl::mixedLayers) record->layer = static_cast<int32_t>(arrays.layers[index]) + 1;
        record->flags = arrays.flagsOf(index, selected);
        if (areas != nullptr) record->userData = areas->area(index);
        if constexpr (kind == Kind::Point) {
            const auto &position = arrays.positions[index];
            record->position[0] = position[0];
            record->position[1] = position[1];
            record->position[2] = position[2];
            if (arrays.neighbourStart != nullptr) {
                record->edgeCount =
                    static_cast<int32_t>(arrays.neighbourStart[index + 1] - arrays.neighbourStart[index]);
                record->edges = arrays.neighbourIds + arrays.neighbourStart[index];
            }
        } else if constexpr (kind == Kind::Polygon) {
            const uint32_t first = arrays.vertexStart[index];
            const uint32_t count = arrays.vertexStart[index + 1] - first;
            record->vertexCount = static_cast<int32_t>(count);
            if (count > listSize) grow(count);
            const uint32_t *points = arrays.vertices + first;
            if (count == 4) {
                // Quads and triangles, what meshes are mostly made of,
                // without the setup of a loop.
                ids[0] = pointBase | points[0];
                ids[1] = pointBase | points[1];
                ids[2] = pointBase | points[2];
                ids[3] = pointBase | points[3];
            } else if (count == 3) {
                ids[0] = pointBase | points[0];
                ids[1] = pointBase | points[1];
                ids[2] = pointBase | points[2];
            } else {
                for (uint32_t v = 0; v < count; ++v) ids[v] = pointBase | points[v];
            }
            record->vertices = handedIds;
            uint32_t surface = arrays.surfaces[index];
            record->surface = nullptr;
            if (surface != noTag) {
                const char *text = arrays.texts[surface].get();
                record->surface = text != nullptr ? text : host->copyText(surface);
            }
            record->type = polygonTypeCode(arrays.types[index]);
        } else {
            record->first = reinterpret_cast<ElementId>(pointBase | arrays.edges[index].first);
            record->second = reinterpret_cast<ElementId>(pointBase | arrays.edges[index].second);
            if (arrays.neighbourStart != nullptr) {
                record->polygonCount =
                    static_cast<int32_t>(arrays.neighbourStart[index + 1] - arrays.neighbourStart[index]);
                record->polygons = arrays.neighbourIds + arrays.neighbourStart[index];
            }
        }
        return callback(data, handed);
    }
};

template <Kind kind>
int32_t scanElements(EditState state, typename InfoOf<kind>::Callback callback, void *data, int32_t layerScope) noexcept
{
    const char *name = scanNames[kindIndex(kind)];
    return guarded<int32_t>(name, 0, [&]() -> int32_t {
        Host::Impl *host = servingHost(name);
        if (host == nullptr) return 0;
        host->trace.push_back(name);
        SessionRecord *session = sessionFor(host, state, name);
        if (session == nullptr) return 0;
        if (kind == Kind::Edge) checkEdgeRelease(host, name);
        const LayerScope scope(host->m(), checkScope(host, layerScope, name));
        if (!checkCallback(host, callback != nullptr, name)) return 0;
        ScanRunning running(host, name);
        if (running.refused()) return 0;
        if (kind == Kind::Edge) host->m().deriveEdges();
        // One record for the whole scan, in host memory: every member a scan
        // sets is set anew for each element, and the others stay zero. The
        // module reads it only during the callback.
        using Record = typename InfoOf<kind>::Record;
        const size_t readable = kind == Kind::Point     ? host->release.pointInfoBytes
                                : kind == Kind::Polygon ? host->release.polygonInfoBytes
                                                        : sizeof(EdgeInfo);
        HostBlock block = HostBlock::make(sizeof(Record), readable, 8, host->guardMemory, InfoOf<kind>::name);
        HostBlock list;
        ScanStep<kind> step(host, session, block.template hostAs<Record>(), block.template moduleAs<Record>(), callback,
                            data, list);
        return visitScope(*host, *session, kind, scope, false, step);
    });
}

template <Kind kind>
int32_t fastScanElements(EditState state, FastScanCallback callback, void *data, int32_t layerScope,
                         int32_t selectedOnly) noexcept
{
    const char *name = fastScanNames[kindIndex(kind)];
    return guarded<int32_t>(name, 0, [&]() -> int32_t {
        Host::Impl *host = servingHost(name);
        if (host == nullptr) return 0;
        host->trace.push_back(std::string(name) + "(selected=" + std::to_string(selectedOnly) + ")");
        SessionRecord *session = sessionFor(host, state, name);
        if (session == nullptr) return 0;
        const LayerScope scope(host->m(), checkScope(host, layerScope, name));
        bool onlySelected = checkSelectedOnly(host, selectedOnly, name);
        checkEdgeRelease(host, name);
        if (!checkCallback(host, callback != nullptr, name)) return 0;
        ScanRunning running(host, name);
        if (running.refused()) return 0;
        FastStep step{callback, data, host->makeId(kind, 0)};
        return visitScope(*host, *session, kind, scope, onlySelected, step);
    });
}

// The per-element operations run once per element of a scan, so each has
// a fast path for the call a careful module makes: the open session, an id
// of this host naming an element of the right kind, everything at hand.
// Any other call takes the checked path, which records what is wrong.

// The host whose open session the state names, or null.
Host::Impl *hostOfOpenSession(EditState state)
{
    Host::Impl *host = currentHost();
    if (host == nullptr || host->openSession == nullptr) return nullptr;
    return host->openSession->token == static_cast<uint64_t>(reinterpret_cast<uintptr_t>(state)) ? host : nullptr;
}

// The index of an id of this host's elements of the kind; false when it is
// not one (for edges, also when they are not derived yet), or one removed.
bool indexOfId(const Host::Impl *host, ElementId id, Kind kind, uint32_t &index)
{
    auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(id));
    index = static_cast<uint32_t>(bits);
    const Mesh::Impl &mesh = *host->mesh.impl_ptr();
    if (kind == Kind::Edge && !mesh.edgesDerived) return false;
    return (bits >> 32) == host->idHigh[kindIndex(kind)] && index < mesh.count(kind) &&
           (mesh.removedCount[kindIndex(kind)] == 0 || !mesh.removed(kind, index));
}

[[gnu::noinline]] const char *polygonTagChecked(EditState state, ElementId polygon, uint32_t tagType) noexcept
{
    return guarded<const char *>("polygonTag", nullptr, [&]() -> const char * {
        Host::Impl *host = servingHost("polygonTag");
        if (host == nullptr) return nullptr;
        host->count(ElementCall::PolygonTag);
        if (sessionFor(host, state, "polygonTag") == nullptr) return nullptr;
        auto index = host->decodeId(polygon, Kind::Polygon, "polygonTag");
        int slot = tagSlot(tagType);
        if (!index || slot < 0) return nullptr;
        return host->textOf(host->m().tags[static_cast<size_t>(slot)][*index]);
    });
}

const char *polygonTag(EditState state, ElementId polygon, uint32_t tagType) noexcept
{
    Host::Impl *host = hostOfOpenSession(state);
    uint32_t index = 0;
    int slot = tagSlot(tagType);
    if (host == nullptr || slot < 0 || !indexOfId(host, polygon, Kind::Polygon, index))
        return polygonTagChecked(state, polygon, tagType);
    uint32_t name = host->m().tags[static_cast<size_t>(slot)][index];
    if (name == noTag) {
        host->count(ElementCall::PolygonTag);
        return nullptr;
    }
    if (name >= host->texts.size() || !host->texts[name]) return polygonTagChecked(state, polygon, tagType);
    host->count(ElementCall::PolygonTag);
    return host->texts[name].get();
}

[[gnu::noinline]] int32_t polygonFlagsChecked(EditState state, ElementId polygon) noexcept
{
    return guarded<int32_t>("polygonFlags", 0, [&]() -> int32_t {
        Host::Impl *host = servingHost("polygonFlags");
        if (host == nullptr) return 0;
        host->count(ElementCall::PolygonFlags);
        SessionRecord *session = sessionFor(host, state, "polygonFlags");
        if (session == nullptr) return 0;
        checkEdgeRelease(host, "polygonFlags");
        auto index = host->decodeId(polygon, Kind::Polygon, "polygonFlags");
        if (!index) return 0;
        return (host->m().polygonSelected[*index] != 0 ? ELEMENT_SELECTED : 0) |
               (session->removingNow(Kind::Polygon, *index) ? ELEMENT_DELETED : 0);
    });
}

int32_t polygonFlags(EditState state, ElementId polygon) noexcept
{
    Host::Impl *host = hostOfOpenSession(state);
    uint32_t index = 0;
    if (host == nullptr || !host->fastScans() || host->openSession->edited ||
        !indexOfId(host, polygon, Kind::Polygon, index))
        return polygonFlagsChecked(state, polygon);
    host->count(ElementCall::PolygonFlags);
    return host->m().polygonSelected[index] != 0 ? ELEMENT_SELECTED : 0;
}

// Whether the session may change the element: it must be in the session's
// layers (the foreground), or new.
bool changeable(Host::Impl *host, const SessionRecord &session, Kind kind, uint32_t index, const char *operation)
{
    const Mesh::Impl &mesh = host->m();
    if (mesh.allInForeground(kind) || mesh.inForeground(kind, index) || session.isNew(kind, index)) return true;
    host->breach(Rule::ElementScope, std::string(operation) + ": an element of layer " +
                                         std::to_string(mesh.layerOf(kind, index) + 1) +
                                         ", outside the session's layers (the foreground)");
    return false;
}

template <Kind kind>
[[gnu::noinline]] int32_t selectElementChecked(EditState state, ElementId id, int32_t select) noexcept
{
    const char *name = selectNames[kindIndex(kind)];
    return guarded<int32_t>(name, EDIT_ERROR_BAD_ARGUMENTS, [&]() -> int32_t {
        Host::Impl *host = servingHost(name);
        if (host == nullptr) return EDIT_ERROR_BAD_ARGUMENTS;
        host->count(selectCalls[kindIndex(kind)]);
        SessionRecord *session = sessionFor(host, state, name);
        if (session == nullptr) return EDIT_ERROR_BAD_ARGUMENTS;
        if (kind == Kind::Edge) checkEdgeRelease(host, name);
        auto index = host->decodeId(id, kind, name);
        if (!index) return EDIT_ERROR_BAD_ARGUMENTS;
        if (select != 0 && select != 1) {
            host->breach(Rule::ExpectedCall, std::string(name) + ": select value " + std::to_string(select));
            return EDIT_ERROR_BAD_ARGUMENTS;
        }
        if (!changeable(host, *session, kind, *index, name)) return EDIT_ERROR_BAD_LAYER;
        host->pending[kindIndex(kind)].note(*index, select == 1, host->m().count(kind));
        return EDIT_ERROR_NONE;
    });
}

template <Kind kind>
int32_t selectElement(EditState state, ElementId id, int32_t select) noexcept
{
    Host::Impl *host = hostOfOpenSession(state);
    uint32_t index = 0;
    if (host == nullptr || (select != 0 && select != 1) || !indexOfId(host, id, kind, index) ||
        (kind == Kind::Edge && !host->release.edges))
        return selectElementChecked<kind>(state, id, select);
    const Mesh::Impl &mesh = *host->mesh.impl_ptr();
    PendingChanges &changes = host->pending[kindIndex(kind)];
    if (index >= changes.wanted.size() || !(mesh.allInForeground(kind) || mesh.inForeground(kind, index)))
        return selectElementChecked<kind>(state, id, select);
    host->count(selectCalls[kindIndex(kind)]);
    changes.mark(index, select == 1);
    return EDIT_ERROR_NONE;
}

// Opens a session, with data areas of the sizes given per kind.
EditSession *beginSession(Host::Impl *host, const char *operation, std::array<int32_t, 3> dataSizes, int32_t options)
{
    host->trace.push_back(operation);
    const bool defined = editArgumentsDefined(dataSizes[0], dataSizes[1], options) && dataSizes[2] >= 0;
    if (dataSizes != std::array<int32_t, 3>{} || options != EDIT_OPTIONS_SELECTION)
        host->breach(defined ? Rule::ExpectedCall : Rule::Argument,
                     std::string(operation) + ": arguments " + std::to_string(dataSizes[0]) + ", " +
                         std::to_string(dataSizes[1]) + ", " + std::to_string(options));
    bool fail = false;
    for (auto it = host->beginEditFaults.begin(); it != host->beginEditFaults.end();) {
        if (--*it <= 0) {
            fail = fail || *it == 0;
            it = host->beginEditFaults.erase(it);
        } else {
            ++it;
        }
    }
    if (fail) return nullptr;
    if (host->openSession != nullptr) {
        host->breach(Rule::OneSession, std::string(operation) + ": an edit session is already open");
        return nullptr;
    }
    auto session = std::make_unique<SessionRecord>();
    session->host = host;
    session->token = newToken();
    session->options = options;
    session->modify = (options & EDIT_OPTION_MODIFY) != 0;
    for (size_t k = 0; k < 3; ++k) session->data[k].setSize(dataSizes[k] > 0 ? static_cast<size_t>(dataSizes[k]) : 0);
    const Mesh::Impl &mesh = host->m();
    session->layer = UINT32_MAX;
    for (uint32_t layer : mesh.foreground) session->layer = std::min(session->layer, layer);
    if (session->layer == UINT32_MAX) session->layer = 0;
    for (Kind kind : {Kind::Point, Kind::Polygon, Kind::Edge})
        session->firstNew[kindIndex(kind)] = kind == Kind::Edge && !mesh.edgesDerived ? SIZE_MAX : mesh.count(kind);
    session->block =
        HostBlock::make(sizeof(EditSession), host->release.editSessionBytes, 8, host->guardMemory, "EditSession");
    EditSession &record = *session->block.hostAs<EditSession>();
    session->record = &record;
    fillNotServed(record);
    installElementReads(record);
    installGeometryEdits(record);
    record.state = reinterpret_cast<EditState>(static_cast<uintptr_t>(session->token));
    record.layerNumber = static_cast<int32_t>(session->layer) + 1;
    record.finishEdit = finishEdit;
    record.countPoints = countElements<Kind::Point>;
    record.countPolygons = countElements<Kind::Polygon>;
    record.scanPoints = scanElements<Kind::Point>;
    record.scanPolygons = scanElements<Kind::Polygon>;
    record.polygonTag = polygonTag;
    record.selectPoint = selectElement<Kind::Point>;
    record.selectPolygon = selectElement<Kind::Polygon>;
    record.countEdges = countElements<Kind::Edge>;
    record.scanEdges = scanElements<Kind::Edge>;
    record.selectEdge = selectElement<Kind::Edge>;
    record.polygonFlags = polygonFlags;
    record.fastScanPoints = fastScanElements<Kind::Point>;
    record.fastScanEdges = fastScanElements<Kind::Edge>;
    record.fastScanPolygons = fastScanElements<Kind::Polygon>;
    EditSession *handed = session->block.moduleAs<EditSession>();
    host->openSession = session.get();
    host->sessions.push_back(std::move(session));
    return handed;
}

}  // namespace

void *DataAreas::area(uint32_t index)
{
    if (size_ == 0) return nullptr;
    const size_t block = index / perBlock;
    if (blocks_.size() <= block) blocks_.resize(block + 1);
    if (!blocks_[block]) blocks_[block] = std::make_unique<char[]>(perBlock * size_);  // zeroed
    return blocks_[block].get() + (index % perBlock) * size_;
}

void retireSession(Host::Impl &, SessionRecord &session)
{
    fillRetired(*session.record);
    session.record = nullptr;
    retireRecord(std::move(session.block));
}

EditSession *hostBeginEdit(int32_t pointDataSize, int32_t polygonDataSize, int32_t options) noexcept
{
    return guarded<EditSession *>("beginEdit", nullptr, [&]() -> EditSession * {
        Host::Impl *host = servingHost("beginEdit");
        if (host == nullptr) return nullptr;
        return beginSession(host, "beginEdit", {pointDataSize, polygonDataSize, 0}, options);
    });
}

EditSession *hostBeginEditWithEdges(int32_t pointDataSize, int32_t edgeDataSize, int32_t polygonDataSize,
                                    int32_t options) noexcept
{
    return guarded<EditSession *>("beginEditWithEdges", nullptr, [&]() -> EditSession * {
        Host::Impl *host = servingHost("beginEditWithEdges");
        if (host == nullptr) return nullptr;
        host->otherMember("CommandInterface.beginEditWithEdges");
        checkEdgeRelease(host, "beginEditWithEdges");
        return beginSession(host, "beginEditWithEdges", {pointDataSize, polygonDataSize, edgeDataSize}, options);
    });
}

}  // namespace sim

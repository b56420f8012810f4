// Edit sessions: counts, scans, tags and selection changes, each call
// checked against the session's life and the interface's fixed values.
//
// A session reads the selection as it was when the session began: its own
// changes are kept aside and applied, in order, when it is finished with
// FINISH_KEEP, or dropped with FINISH_DISCARD.
#include "sim/host_impl.h"
#include "sim/host_release.h"

namespace sim {

namespace {

// What the host's interface defines beyond what this project's commands
// pass: layer scopes 0 (primary) to 6, finishEdit codes 0 to 6 and the four
// selection flags, beginEdit's per-element data sizes of any size and its
// options a selection scope 0 to 2, with or without the modify bit.
constexpr int32_t lastLayerScope = 6;
constexpr int32_t lastFinishCode = 6;
constexpr int32_t finishSelectionFlags = 0xF;
constexpr int32_t editModifyBit = 1 << 15;

bool editArgumentsDefined(int32_t pointDataSize, int32_t polygonDataSize, int32_t options)
{
    return pointDataSize >= 0 && polygonDataSize >= 0 && (options & ~editModifyBit) >= 0 &&
           (options & ~editModifyBit) <= 2;
}

// The session behind a state handle, or null after recording why it is unusable.
SessionRecord *sessionFor(Host::Impl *host, EditState state, const char *operation)
{
    // The open session is the one nearly every call names.
    if (host->openSession != nullptr && reinterpret_cast<EditState>(host->openSession) == state)
        return host->openSession;
    // Newest first: the open session, if any, is the last one.
    for (auto it = host->sessions.rbegin(); it != host->sessions.rend(); ++it) {
        const auto &session = *it;
        if (reinterpret_cast<EditState>(session.get()) != state) continue;
        if (session->finished) {
            host->breach(Rule::SessionUse, std::string(operation) + ": edit session used after finishEdit");
            return nullptr;
        }
        return session.get();
    }
    host->breach(Rule::SessionUse, std::string(operation) + ": not an edit session of this activation");
    return nullptr;
}

void checkScope(Host::Impl *host, int32_t layerScope, const char *operation)
{
    if (layerScope != LAYER_SCOPE_FOREGROUND)
        host->breach(layerScope >= 0 && layerScope <= lastLayerScope ? Rule::ExpectedCall : Rule::Argument,
                     std::string(operation) + ": layer scope " + std::to_string(layerScope));
}

bool checkSelectedOnly(Host::Impl *host, int32_t selectedOnly, const char *operation)
{
    if (selectedOnly == 0 || selectedOnly == 1) return selectedOnly == 1;
    host->breach(Rule::ExpectedCall, std::string(operation) + ": selected-only " + std::to_string(selectedOnly));
    return false;
}

// Old hosts (build 997 or lower, major version 8 or lower) have no fast
// point or polygon scans and no polygonFlags; calling them there is a fault
// of the module, which must take the classic scans on such a host.
void checkFastScansExist(Host::Impl *host, const char *operation)
{
    if (host->fastScans) return;
    HostRelease release = releaseOf(host->productWord.value_or(0));
    host->breach(Rule::ServedMember, std::string(operation) + ": not on a host of build " +
                                         std::to_string(release.build) + ", major version " +
                                         std::to_string(release.major));
}

const char *const countNames[] = {"countPoints", "countPolygons", "countEdges"};
const char *const scanNames[] = {"scanPoints", "scanPolygons", "scanEdges"};
const char *const fastScanNames[] = {"fastScanPoints", "fastScanPolygons", "fastScanEdges"};
const char *const selectNames[] = {"selectPoint", "selectPolygon", "selectEdge"};
const ElementCall selectCalls[] = {ElementCall::SelectPoint, ElementCall::SelectPolygon, ElementCall::SelectEdge};

void finishEdit(EditState state, int32_t code, int32_t selectionFlags) noexcept
{
    guarded<int32_t>("finishEdit", 0, [&]() -> int32_t {
        Host::Impl *host = currentHost();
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
        session->finished = true;
        if (host->openSession == session) host->openSession = nullptr;
        for (Kind kind : {Kind::Point, Kind::Polygon, Kind::Edge}) {
            PendingChanges &changes = host->pending[kindIndex(kind)];
            if (code == FINISH_KEEP)
                changes.apply(host->m(), kind);
            else
                changes.drop();
        }
        return 0;
    });
}

template <Kind kind>
int32_t countElements(EditState state, int32_t layerScope, int32_t mode) noexcept
{
    const char *name = countNames[kindIndex(kind)];
    return guarded<int32_t>(name, 0, [&]() -> int32_t {
        Host::Impl *host = currentHost();
        if (host == nullptr) return 0;
        host->trace.push_back(std::string(name) + "(mode=" + std::to_string(mode) + ")");
        if (sessionFor(host, state, name) == nullptr) return 0;
        checkScope(host, layerScope, name);
        Mesh::Impl &mesh = host->m();
        size_t k = kindIndex(kind);
        // The selected count is kept as selections change; only the total needs the edges.
        if (mode != COUNT_MODE_SELECTED) {
            if (kind == Kind::Edge) mesh.deriveEdges();
            return static_cast<int32_t>(mesh.foregroundCount[k]);
        }
        return static_cast<int32_t>(static_cast<int64_t>(mesh.selectedForeground[k]) + host->countSkew[k]);
    });
}

// Calls visit(index, selected) for every element of the kind in the layer
// scope, in index order, only the selected ones with onlySelected; a
// non-zero result ends the walk and is given back, as a scan callback's does.
template <typename Visit>
int32_t visitScope(Mesh::Impl &mesh, Kind kind, bool onlySelected, Visit visit)
{
    if (kind == Kind::Edge) mesh.deriveEdges();
    const size_t total = mesh.count(kind);
    const uint8_t *flags = mesh.flags(kind).data();
    if (onlySelected && mesh.selectedForeground[kindIndex(kind)] == 0) return 0;
    if (mesh.allInForeground(kind)) {
        // The common case: no layer to look at.
        for (size_t i = 0; i < total; ++i) {
            if (onlySelected && flags[i] == 0) continue;
            int32_t result = visit(static_cast<uint32_t>(i), flags[i] != 0);
            if (result != 0) return result;
        }
        return 0;
    }
    for (size_t i = 0; i < total; ++i) {
        if (onlySelected && flags[i] == 0) continue;
        auto index = static_cast<uint32_t>(i);
        if (!mesh.inForeground(kind, index)) continue;
        int32_t result = visit(index, flags[i] != 0);
        if (result != 0) return result;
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
};
template <>
struct InfoOf<Kind::Polygon> {
    using Record = PolygonInfo;
    using Callback = PolygonScanCallback;
};
template <>
struct InfoOf<Kind::Edge> {
    using Record = EdgeInfo;
    using Callback = EdgeScanCallback;
};

// The id of the element index places after the one base names: ids carry
// the index in their low 32 bits.
ElementId offsetId(ElementId base, uint32_t index)
{
    return reinterpret_cast<ElementId>(reinterpret_cast<uintptr_t>(base) | index);
}

uint32_t polygonTypeCode(PolygonType type)
{
    switch (type) {
    case PolygonType::Face: return fourCharacterCode('F', 'A', 'C', 'E');
    case PolygonType::Patch: return fourCharacterCode('P', 'T', 'C', 'H');
    default: return 0;
    }
}

template <Kind kind>
int32_t scanElements(EditState state, typename InfoOf<kind>::Callback callback, void *data, int32_t layerScope) noexcept
{
    const char *name = scanNames[kindIndex(kind)];
    return guarded<int32_t>(name, 0, [&]() -> int32_t {
        Host::Impl *host = currentHost();
        if (host == nullptr) return 0;
        host->trace.push_back(name);
        if (sessionFor(host, state, name) == nullptr) return 0;
        checkScope(host, layerScope, name);
        if (!checkCallback(host, callback != nullptr, name)) return 0;
        ScanRunning running(host, name);
        if (running.refused()) return 0;
        Mesh::Impl &mesh = host->m();
        // The point ids of one polygon's vertices, made for each polygon in
        // turn in one buffer that grows to the largest polygon. They are
        // written as integers, so that no store into the buffer can be
        // taken for one into the mesh's arrays.
        std::vector<uintptr_t> buffer(kind == Kind::Polygon ? 64 : 0);
        size_t bufferSize = buffer.size();
        // The surface texts handed out: the table is sized to the names once,
        // so that each polygon costs one look-up (and the first of a name a copy).
        if (host->texts.size() < mesh.names.size()) host->texts.resize(mesh.names.size());
        const uintptr_t base = reinterpret_cast<uintptr_t>(host->makeId(kind, 0));
        const uintptr_t pointBase = reinterpret_cast<uintptr_t>(host->makeId(Kind::Point, 0));
        // What the loop reads, taken into locals: the callback is opaque, so
        // whatever it could reach would otherwise be read again after it.
        // The edges are derived first, as they are read here.
        if (kind == Kind::Edge) mesh.deriveEdges();
        const uint32_t *vertexStart = mesh.vertexStart.data();
        const uint32_t *vertices = mesh.vertices.data();
        const uint32_t *surfaces = mesh.tags[0].data();
        const PolygonType *types = mesh.polygonTypes.data();
        const uint32_t soleLayer = mesh.soleLayer[kindIndex(kind)];
        const uint32_t *layers = kind == Kind::Point     ? mesh.pointLayers.data()
                                 : kind == Kind::Polygon ? mesh.polygonLayers.data()
                                                         : mesh.edgeLayer.data();
        const std::pair<uint32_t, uint32_t> *edges = mesh.edges.data();
        const std::array<float, 3> *positions = mesh.positions.data();
        HostText *texts = host->texts.data();
        uintptr_t *idBuffer = buffer.data();
        // One record for the whole scan: every member a scan sets is set
        // anew for each element, and the others stay zero.
        typename InfoOf<kind>::Record info{};
        if (soleLayer != Mesh::Impl::mixedLayers) info.layer = static_cast<int32_t>(soleLayer);
        // Everything by value but the buffer: what the loop keeps in
        // variables of its own no callback can be thought to change.
        return visitScope(mesh, kind, false, [=, &buffer, &info](uint32_t index, bool selected) mutable WEX_INLINE {
            static_cast<void>(buffer);  // grown for polygons only
            info.id = reinterpret_cast<ElementId>(base | index);
            if (soleLayer == Mesh::Impl::mixedLayers) info.layer = static_cast<int32_t>(layers[index]);
            info.flags = selected ? ELEMENT_SELECTED : 0;
            if constexpr (kind == Kind::Point) {
                const auto &position = positions[index];
                info.position[0] = position[0];
                info.position[1] = position[1];
                info.position[2] = position[2];
            } else if constexpr (kind == Kind::Polygon) {
                const uint32_t first = vertexStart[index];
                const uint32_t count = vertexStart[index + 1] - first;
                info.vertexCount = static_cast<int32_t>(count);
                if (count > bufferSize) {
                    buffer.resize(count);
                    bufferSize = count;
                    idBuffer = buffer.data();
                }
                const uint32_t *points = vertices + first;
                uintptr_t *ids = idBuffer;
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
                info.vertices = reinterpret_cast<const ElementId *>(ids);
                uint32_t surface = surfaces[index];
                info.surface = nullptr;
                if (surface != noTag) {
                    const char *text = texts[surface].get();
                    info.surface = text != nullptr ? text : host->copyText(surface);
                }
                info.type = polygonTypeCode(types[index]);
            } else {
                info.first = reinterpret_cast<ElementId>(pointBase | edges[index].first);
                info.second = reinterpret_cast<ElementId>(pointBase | edges[index].second);
            }
            return callback(data, &info);
        });
    });
}

template <Kind kind>
int32_t fastScanElements(EditState state, FastScanCallback callback, void *data, int32_t layerScope,
                         int32_t selectedOnly) noexcept
{
    const char *name = fastScanNames[kindIndex(kind)];
    return guarded<int32_t>(name, 0, [&]() -> int32_t {
        Host::Impl *host = currentHost();
        if (host == nullptr) return 0;
        host->trace.push_back(std::string(name) + "(selected=" + std::to_string(selectedOnly) + ")");
        if (sessionFor(host, state, name) == nullptr) return 0;
        checkScope(host, layerScope, name);
        bool onlySelected = checkSelectedOnly(host, selectedOnly, name);
        if (kind != Kind::Edge) checkFastScansExist(host, name);
        if (!checkCallback(host, callback != nullptr, name)) return 0;
        ScanRunning running(host, name);
        if (running.refused()) return 0;
        const ElementId base = host->makeId(kind, 0);
        return visitScope(host->m(), kind, onlySelected,
                          [&](uint32_t index, bool) { return callback(data, offsetId(base, index)); });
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
    return reinterpret_cast<EditState>(host->openSession) == state ? host : nullptr;
}

// The index of an id of this host's elements of the kind; false when it is
// not one (for edges, also when they are not derived yet).
bool indexOfId(const Host::Impl *host, ElementId id, Kind kind, uint32_t &index)
{
    auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(id));
    index = static_cast<uint32_t>(bits);
    const Mesh::Impl &mesh = *host->mesh.impl_ptr();
    if (kind == Kind::Edge && !mesh.edgesDerived) return false;
    return (bits >> 32) == host->idHigh[kindIndex(kind)] && index < mesh.count(kind);
}

[[gnu::noinline]] const char *polygonTagChecked(EditState state, ElementId polygon, uint32_t tagType) noexcept
{
    return guarded<const char *>("polygonTag", nullptr, [&]() -> const char * {
        Host::Impl *host = currentHost();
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
        Host::Impl *host = currentHost();
        if (host == nullptr) return 0;
        host->count(ElementCall::PolygonFlags);
        if (sessionFor(host, state, "polygonFlags") == nullptr) return 0;
        checkFastScansExist(host, "polygonFlags");
        auto index = host->decodeId(polygon, Kind::Polygon, "polygonFlags");
        if (!index) return 0;
        return host->m().polygonSelected[*index] != 0 ? ELEMENT_SELECTED : 0;
    });
}

int32_t polygonFlags(EditState state, ElementId polygon) noexcept
{
    Host::Impl *host = hostOfOpenSession(state);
    uint32_t index = 0;
    if (host == nullptr || !host->fastScans || !indexOfId(host, polygon, Kind::Polygon, index))
        return polygonFlagsChecked(state, polygon);
    host->count(ElementCall::PolygonFlags);
    return host->m().polygonSelected[index] != 0 ? ELEMENT_SELECTED : 0;
}

template <Kind kind>
[[gnu::noinline]] int32_t selectElementChecked(EditState state, ElementId id, int32_t select) noexcept
{
    const char *name = selectNames[kindIndex(kind)];
    return guarded<int32_t>(name, 0, [&]() -> int32_t {
        Host::Impl *host = currentHost();
        if (host == nullptr) return 0;
        host->count(selectCalls[kindIndex(kind)]);
        SessionRecord *session = sessionFor(host, state, name);
        if (session == nullptr) return 0;
        if (kind == Kind::Edge) host->m().deriveEdges();
        auto index = host->decodeId(id, kind, name);
        if (!index) return 0;
        if (select != 0 && select != 1) {
            host->breach(Rule::ExpectedCall, std::string(name) + ": select value " + std::to_string(select));
            return 0;
        }
        host->pending[kindIndex(kind)].note(*index, select == 1, host->m().count(kind));
        return 1;
    });
}

template <Kind kind>
int32_t selectElement(EditState state, ElementId id, int32_t select) noexcept
{
    Host::Impl *host = hostOfOpenSession(state);
    uint32_t index = 0;
    if (host == nullptr || (select != 0 && select != 1) || !indexOfId(host, id, kind, index))
        return selectElementChecked<kind>(state, id, select);
    PendingChanges &changes = host->pending[kindIndex(kind)];
    if (index >= changes.wanted.size()) return selectElementChecked<kind>(state, id, select);
    host->count(selectCalls[kindIndex(kind)]);
    changes.mark(index, select == 1);
    return 1;
}

}  // namespace

EditSession *hostBeginEdit(int32_t pointDataSize, int32_t polygonDataSize, int32_t options) noexcept
{
    return guarded<EditSession *>("beginEdit", nullptr, [&]() -> EditSession * {
        Host::Impl *host = currentHost();
        if (host == nullptr) return nullptr;
        host->trace.push_back("beginEdit");
        if (pointDataSize != 0 || polygonDataSize != 0 || options != EDIT_OPTIONS_SELECTION)
            host->breach(editArgumentsDefined(pointDataSize, polygonDataSize, options) ? Rule::ExpectedCall
                                                                                       : Rule::Argument,
                         "beginEdit: arguments " + std::to_string(pointDataSize) + ", " +
                             std::to_string(polygonDataSize) + ", " + std::to_string(options));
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
            host->breach(Rule::OneSession, "beginEdit: an edit session is already open");
            return nullptr;
        }
        auto session = std::make_unique<SessionRecord>();
        session->host = host;
        EditSession &record = session->record;
        fillUnusedMembers(record);
        record.state = reinterpret_cast<EditState>(session.get());
        record.layerNumber = 1;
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
        host->openSession = session.get();
        host->sessions.push_back(std::move(session));
        return &record;
    });
}

}  // namespace sim

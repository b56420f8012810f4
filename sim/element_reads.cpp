// The edit session's reads of one element (its record, position, normal,
// flags, layer, lists of neighbours, data area), of the vertex maps (this
// host has none), and its iterators over a layer scope.
//
// A record or list handed out is the host's, in host memory, one per
// operation and session, written anew by the next call of the operation.
#include <cmath>

#include "base/polygon_edges.h"
#include "sim/host_impl.h"

namespace sim {

namespace {

// Which release a member came with.
enum class Since : uint8_t { First, Edges, VertexMapEdits, PolygonSurface };

bool releaseHas(const Host::Impl &host, Since since)
{
    switch (since) {
    case Since::First: return true;
    case Since::Edges: return host.release.edges;
    case Since::VertexMapEdits: return host.release.vertexMapEdits;
    case Since::PolygonSurface: return host.release.polygonSurface;
    }
    return true;
}

// The frame of every read: the host serving the call, the session the
// state names, the member's release; body(host, session) then gives the
// result, fallback when any of them is wanting.
template <class R, class F>
R sessionRead(const char *member, EditState state, Since since, R fallback, F &&body) noexcept
{
    const char *operation = member + sizeof("EditSession.") - 1;
    return guarded<R>(operation, fallback, [&]() -> R {
        auto [host, session] = sessionCalled(member, operation, state);
        if (session == nullptr) return fallback;
        if (!releaseHas(*host, since)) {
            HostRelease release = releaseOf(host->productWord.value_or(0));
            host->breach(Rule::ReleaseMember, std::string(operation) + ": not on a host of build " +
                                                  std::to_string(release.build) + ", major version " +
                                                  std::to_string(release.major) + "." + std::to_string(release.minor));
        }
        return body(*host, *session, operation);
    });
}

std::optional<uint32_t> indexOf(Host::Impl &host, ElementId id, Kind kind, const char *operation)
{
    return host.decodeId(id, kind, operation);
}

int32_t flagsOf(Host::Impl &host, const SessionRecord &session, Kind kind, uint32_t index)
{
    return (host.m().flags(kind)[index] != 0 ? ELEMENT_SELECTED : 0) |
           (session.removingNow(kind, index) ? ELEMENT_DELETED : 0);
}

int32_t layerNumberOf(Host::Impl &host, Kind kind, uint32_t index)
{
    return static_cast<int32_t>(host.m().layerOf(kind, index)) + 1;
}

// The session's block for a record or list of the kind, large enough for bytes.
HostBlock &blockFor(Host::Impl &host, HostBlock &slot, size_t bytes, size_t readable, const char *what)
{
    if (!slot || slot.size() < bytes) slot = HostBlock::make(bytes, readable, 8, host.guardMemory, what);
    return slot;
}

// A list of ids in the session's block for the operation, as the module reads it.
const ElementId *idListOf(Host::Impl &host, HostBlock &slot, const std::vector<uintptr_t> &ids)
{
    const size_t bytes = std::max<size_t>(ids.size(), 1) * sizeof(uintptr_t);
    HostBlock &block = blockFor(host, slot, bytes, bytes, "a list of element ids");
    std::copy(ids.begin(), ids.end(), block.hostAs<uintptr_t>());
    return reinterpret_cast<const ElementId *>(block.module());
}

std::vector<uintptr_t> vertexIds(Host::Impl &host, uint32_t polygon)
{
    std::vector<uintptr_t> ids;
    const uintptr_t base = reinterpret_cast<uintptr_t>(host.makeId(Kind::Point, 0));
    for (uint32_t point : host.m().polygonVertices(polygon)) ids.push_back(base | point);
    return ids;
}

std::vector<uintptr_t> neighbourIds(const Adjacency &adjacency, uint32_t index)
{
    const auto *first = reinterpret_cast<const uintptr_t *>(adjacency.of(index));
    return {first, first + adjacency.count(index)};
}

// --- Records -----------------------------------------------------------------

PointInfo *pointInfo(EditState state, ElementId point) noexcept
{
    return sessionRead<PointInfo *>(
        "EditSession.pointInfo", state, Since::First, nullptr,
        [&](Host::Impl &host, SessionRecord &session, const char *operation) -> PointInfo * {
            auto index = indexOf(host, point, Kind::Point, operation);
            if (!index) return nullptr;
            HostBlock &block =
                blockFor(host, session.infoRecord[0], sizeof(PointInfo), host.release.pointInfoBytes, "PointInfo");
            PointInfo &info = *block.hostAs<PointInfo>();
            info = PointInfo{};
            info.id = point;
            info.userData = session.data[0].area(*index);
            info.layer = layerNumberOf(host, Kind::Point, *index);
            info.flags = flagsOf(host, session, Kind::Point, *index);
            const auto &position = host.m().positions[*index];
            for (int axis = 0; axis < 3; ++axis) info.position[axis] = position[static_cast<size_t>(axis)];
            if (host.release.edges) {
                const Adjacency &edges = elementNeighbours(host, Kind::Point);
                info.edgeCount = static_cast<int32_t>(edges.count(*index));
                info.edges = edges.of(*index);
            }
            return block.moduleAs<PointInfo>();
        });
}

PolygonInfo *polygonInfo(EditState state, ElementId polygon) noexcept
{
    return sessionRead<PolygonInfo *>(
        "EditSession.polygonInfo", state, Since::First, nullptr,
        [&](Host::Impl &host, SessionRecord &session, const char *operation) -> PolygonInfo * {
            auto index = indexOf(host, polygon, Kind::Polygon, operation);
            if (!index) return nullptr;
            HostBlock &block = blockFor(host, session.infoRecord[1], sizeof(PolygonInfo), host.release.polygonInfoBytes,
                                        "PolygonInfo");
            PolygonInfo &info = *block.hostAs<PolygonInfo>();
            info = PolygonInfo{};
            info.id = polygon;
            info.userData = session.data[1].area(*index);
            info.layer = layerNumberOf(host, Kind::Polygon, *index);
            info.flags = flagsOf(host, session, Kind::Polygon, *index);
            std::vector<uintptr_t> ids = vertexIds(host, *index);
            info.vertexCount = static_cast<int32_t>(ids.size());
            info.vertices = idListOf(host, session.infoList[1], ids);
            info.surface = host.textOf(host.m().tags[0][*index]);
            info.type = polygonTypeCode(host.m().polygonTypes[*index]);
            return block.moduleAs<PolygonInfo>();
        });
}

EdgeInfo *edgeInfo(EditState state, ElementId edge) noexcept
{
    return sessionRead<EdgeInfo *>("EditSession.edgeInfo", state, Since::Edges, nullptr,
                                   [&](Host::Impl &host, SessionRecord &session, const char *operation) -> EdgeInfo * {
                                       auto index = indexOf(host, edge, Kind::Edge, operation);
                                       if (!index) return nullptr;
                                       HostBlock &block = blockFor(host, session.infoRecord[2], sizeof(EdgeInfo),
                                                                   sizeof(EdgeInfo), "EdgeInfo");
                                       EdgeInfo &info = *block.hostAs<EdgeInfo>();
                                       info = EdgeInfo{};
                                       info.id = edge;
                                       info.userData = session.data[2].area(*index);
                                       info.layer = layerNumberOf(host, Kind::Edge, *index);
                                       info.flags = flagsOf(host, session, Kind::Edge, *index);
                                       auto [first, second] = host.m().edges[*index];
                                       info.first = host.makeId(Kind::Point, first);
                                       info.second = host.makeId(Kind::Point, second);
                                       const Adjacency &polygons = elementNeighbours(host, Kind::Edge);
                                       info.polygonCount = static_cast<int32_t>(polygons.count(*index));
                                       info.polygons = polygons.of(*index);
                                       return block.moduleAs<EdgeInfo>();
                                   });
}

// --- Geometry read one value at a time ------------------------------------------

// The normal of a polygon by Newell's method: the sum over its edges, unit length; zero when it has none.
bool normalOf(const Mesh::Impl &mesh, uint32_t polygon, double normal[3])
{
    std::span<const uint32_t> points = mesh.polygonVertices(polygon);
    double sum[3] = {0, 0, 0};
    for (size_t v = 0; v < points.size(); ++v) {
        const auto &a = mesh.positions[points[v]];
        const auto &b = mesh.positions[points[(v + 1) % points.size()]];
        sum[0] += (static_cast<double>(a[1]) - b[1]) * (static_cast<double>(a[2]) + b[2]);
        sum[1] += (static_cast<double>(a[2]) - b[2]) * (static_cast<double>(a[0]) + b[0]);
        sum[2] += (static_cast<double>(a[0]) - b[0]) * (static_cast<double>(a[1]) + b[1]);
    }
    double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    bool has = points.size() >= 3 && length > 0 && std::isfinite(length);
    for (int axis = 0; axis < 3; ++axis) normal[axis] = has ? sum[axis] / length : 0.0;
    return has;
}

int32_t polygonNormal(EditState state, ElementId polygon, double normal[3]) noexcept
{
    return sessionRead<int32_t>("EditSession.polygonNormal", state, Since::First, 0,
                                [&](Host::Impl &host, SessionRecord &, const char *operation) -> int32_t {
                                    if (normal == nullptr) {
                                        host.breach(Rule::Argument, std::string(operation) + ": null normal");
                                        return 0;
                                    }
                                    auto index = indexOf(host, polygon, Kind::Polygon, operation);
                                    if (!index) return 0;
                                    return normalOf(host.m(), *index, normal) ? 1 : 0;
                                });
}

void pointPosition(EditState state, ElementId point, double position[3]) noexcept
{
    sessionRead<int>("EditSession.pointPosition", state, Since::Edges, 0,
                     [&](Host::Impl &host, SessionRecord &, const char *operation) {
                         if (position == nullptr) {
                             host.breach(Rule::Argument, std::string(operation) + ": null position");
                             return 0;
                         }
                         auto index = indexOf(host, point, Kind::Point, operation);
                         for (int axis = 0; axis < 3; ++axis)
                             position[axis] = index ? host.m().positions[*index][static_cast<size_t>(axis)] : 0.0;
                         return 0;
                     });
}

template <Kind kind>
int32_t elementFlags(EditState state, ElementId id) noexcept
{
    static constexpr const char *members[] = {"EditSession.pointFlags", "EditSession.polygonFlags",
                                              "EditSession.edgeFlags"};
    return sessionRead<int32_t>(members[kindIndex(kind)], state, Since::Edges, 0,
                                [&](Host::Impl &host, SessionRecord &session, const char *operation) -> int32_t {
                                    auto index = indexOf(host, id, kind, operation);
                                    return index ? flagsOf(host, session, kind, *index) : 0;
                                });
}

template <Kind kind>
int32_t elementLayer(EditState state, ElementId id) noexcept
{
    static constexpr const char *members[] = {"EditSession.pointLayer", "EditSession.polygonLayer",
                                              "EditSession.edgeLayer"};
    return sessionRead<int32_t>(members[kindIndex(kind)], state, Since::Edges, 0,
                                [&](Host::Impl &host, SessionRecord &, const char *operation) -> int32_t {
                                    auto index = indexOf(host, id, kind, operation);
                                    return index ? layerNumberOf(host, kind, *index) : 0;
                                });
}

// Whether an edge came with the session's new polygons: no polygon that was there before has it.
bool edgeIsNewIn(Host::Impl &host, const SessionRecord &session, uint32_t edge)
{
    const Adjacency &polygons = elementNeighbours(host, Kind::Edge);
    const auto *ids = reinterpret_cast<const uintptr_t *>(polygons.of(edge));
    for (size_t i = 0; i < polygons.count(edge); ++i)
        if (!session.isNew(Kind::Polygon, static_cast<uint32_t>(ids[i]))) return false;
    return polygons.count(edge) > 0;
}

template <Kind kind>
int32_t elementIsNew(EditState state, ElementId id) noexcept
{
    static constexpr const char *members[] = {"EditSession.pointIsNew", "EditSession.polygonIsNew",
                                              "EditSession.edgeIsNew"};
    return sessionRead<int32_t>(members[kindIndex(kind)], state, Since::Edges, 0,
                                [&](Host::Impl &host, SessionRecord &session, const char *operation) -> int32_t {
                                    auto index = indexOf(host, id, kind, operation);
                                    if (!index) return 0;
                                    if (kind == Kind::Edge) return edgeIsNewIn(host, session, *index) ? 1 : 0;
                                    return session.isNew(kind, *index) ? 1 : 0;
                                });
}

template <Kind kind>
void *elementData(EditState state, ElementId id) noexcept
{
    static constexpr const char *members[] = {"EditSession.pointData", "EditSession.polygonData",
                                              "EditSession.edgeData"};
    return sessionRead<void *>(members[kindIndex(kind)], state, Since::Edges, nullptr,
                               [&](Host::Impl &host, SessionRecord &session, const char *operation) -> void * {
                                   auto index = indexOf(host, id, kind, operation);
                                   return index ? session.data[kindIndex(kind)].area(*index) : nullptr;
                               });
}

uint32_t polygonType(EditState state, ElementId polygon) noexcept
{
    return sessionRead<uint32_t>("EditSession.polygonType", state, Since::Edges, 0,
                                 [&](Host::Impl &host, SessionRecord &, const char *operation) -> uint32_t {
                                     auto index = indexOf(host, polygon, Kind::Polygon, operation);
                                     return index ? polygonTypeCode(host.m().polygonTypes[*index]) : 0;
                                 });
}

const char *polygonSurface(EditState state, ElementId polygon) noexcept
{
    return sessionRead<const char *>("EditSession.polygonSurface", state, Since::PolygonSurface, nullptr,
                                     [&](Host::Impl &host, SessionRecord &, const char *operation) -> const char * {
                                         auto index = indexOf(host, polygon, Kind::Polygon, operation);
                                         return index ? host.textOf(host.m().tags[0][*index]) : nullptr;
                                     });
}

// --- Lists ---------------------------------------------------------------------

// Sets *out to the list and gives its length; 0 and a null list when out is null or the id is bad.
int32_t handOut(Host::Impl &host, const char *operation, const ElementId **out, const ElementId *list, size_t count)
{
    if (out == nullptr) {
        host.breach(Rule::Argument, std::string(operation) + ": null place for the list");
        return 0;
    }
    *out = list;
    return static_cast<int32_t>(count);
}

// A list read: the ids idsOf(host, index) gives for the element id names,
// handed out in the session's list of slot (one list per operation).
template <class F>
int32_t listRead(const char *member, EditState state, ElementId id, Kind kind, size_t slot, const ElementId **out,
                 F &&idsOf) noexcept
{
    return sessionRead<int32_t>(member, state, Since::Edges, 0,
                                [&](Host::Impl &host, SessionRecord &session, const char *operation) -> int32_t {
                                    auto index = indexOf(host, id, kind, operation);
                                    std::vector<uintptr_t> ids;
                                    if (index) ids = idsOf(host, *index);
                                    const ElementId *list = index ? idListOf(host, session.idList[slot], ids) : nullptr;
                                    return handOut(host, operation, out, list, ids.size());
                                });
}

int32_t polygonPoints(EditState state, ElementId polygon, const ElementId **points) noexcept
{
    return listRead("EditSession.polygonPoints", state, polygon, Kind::Polygon, 1, points,
                    [](Host::Impl &host, uint32_t index) { return vertexIds(host, index); });
}

int32_t pointEdges(EditState state, ElementId point, const ElementId **edges) noexcept
{
    return listRead(
        "EditSession.pointEdges", state, point, Kind::Point, 0, edges,
        [](Host::Impl &host, uint32_t index) { return neighbourIds(elementNeighbours(host, Kind::Point), index); });
}

int32_t edgePolygons(EditState state, ElementId edge, const ElementId **polygons) noexcept
{
    return listRead(
        "EditSession.edgePolygons", state, edge, Kind::Edge, 2, polygons,
        [](Host::Impl &host, uint32_t index) { return neighbourIds(elementNeighbours(host, Kind::Edge), index); });
}

template <bool first>
ElementId edgeEnd(EditState state, ElementId edge) noexcept
{
    return sessionRead<ElementId>(first ? "EditSession.edgeFirstPoint" : "EditSession.edgeSecondPoint", state,
                                  Since::Edges, nullptr,
                                  [&](Host::Impl &host, SessionRecord &, const char *operation) -> ElementId {
                                      auto index = indexOf(host, edge, Kind::Edge, operation);
                                      if (!index) return nullptr;
                                      auto [a, b] = host.m().edges[*index];
                                      return host.makeId(Kind::Point, first ? a : b);
                                  });
}

ElementId edgeBetweenPoints(EditState state, ElementId first, ElementId second) noexcept
{
    return sessionRead<ElementId>("EditSession.edgeBetweenPoints", state, Since::Edges, nullptr,
                                  [&](Host::Impl &host, SessionRecord &, const char *operation) -> ElementId {
                                      auto a = indexOf(host, first, Kind::Point, operation);
                                      auto b = a ? indexOf(host, second, Kind::Point, operation) : std::nullopt;
                                      if (!a || !b) return nullptr;
                                      host.m().deriveEdges();
                                      auto edge = host.m().edgeBetween(*a, *b);
                                      return edge ? host.makeId(Kind::Edge, *edge) : nullptr;
                                  });
}

// --- Vertex maps: this host's objects have none ------------------------------

void *selectVertexMapForRead(EditState state, void *, uint32_t, const char *) noexcept
{
    return sessionRead<void *>("EditSession.selectVertexMapForRead", state, Since::First, nullptr,
                               [](Host::Impl &, SessionRecord &, const char *) -> void * { return nullptr; });
}

int32_t pointVertexMapValue(EditState state, ElementId point, float *) noexcept
{
    return sessionRead<int32_t>("EditSession.pointVertexMapValue", state, Since::First, 0,
                                [&](Host::Impl &host, SessionRecord &, const char *operation) -> int32_t {
                                    indexOf(host, point, Kind::Point, operation);
                                    return 0;
                                });
}

template <bool evaluated>
int32_t pointPolygonValue(EditState state, ElementId point, ElementId polygon, float *) noexcept
{
    return sessionRead<int32_t>(
        evaluated ? "EditSession.evaluatePointVertexMap" : "EditSession.pointPolygonVertexMapValue", state,
        Since::First, 0, [&](Host::Impl &host, SessionRecord &, const char *operation) -> int32_t {
            if (indexOf(host, point, Kind::Point, operation)) indexOf(host, polygon, Kind::Polygon, operation);
            return 0;
        });
}

int32_t vertexMapExists(EditState state, const char *, uint32_t) noexcept
{
    return sessionRead<int32_t>("EditSession.vertexMapExists", state, Since::VertexMapEdits, 0,
                                [](Host::Impl &, SessionRecord &, const char *) -> int32_t { return 0; });
}

uint32_t vertexMapDimension(EditState state) noexcept
{
    return sessionRead<uint32_t>("EditSession.vertexMapDimension", state, Since::VertexMapEdits, 0,
                                 [](Host::Impl &, SessionRecord &, const char *) -> uint32_t { return 0; });
}

// --- Iterators -----------------------------------------------------------------

// The iterator behind the record the module holds, or null after recording why it is unusable.
IteratorRecord *iteratorFor(Host::Impl *host, ElementIterator *iterator, const char *operation)
{
    for (const auto &session : host->sessions)
        for (const auto &record : session->iterators) {
            if (record->block.moduleAs<ElementIterator>() != iterator) continue;
            if (record->destroyed) {
                host->breach(Rule::SessionUse, std::string(operation) + ": iterator used after its destroy");
                return nullptr;
            }
            if (session->finished) {
                host->breach(Rule::SessionUse, std::string(operation) + ": iterator of a finished edit session");
                return nullptr;
            }
            return record.get();
        }
    host->breach(Rule::SessionUse, std::string(operation) + ": not an iterator of this activation");
    return nullptr;
}

ElementIterator *makeIterator(Host::Impl &host, SessionRecord &session, Kind kind, int32_t scope, bool onlySelected,
                              uint32_t next);

void destroyIterator(ElementIterator *iterator) noexcept
{
    guarded<int>("destroy", 0, [&] {
        Host::Impl *host = servingHost("ElementIterator.destroy");
        if (host == nullptr) return 0;
        if (IteratorRecord *record = iteratorFor(host, iterator, "ElementIterator.destroy")) record->destroyed = true;
        return 0;
    });
}

ElementIterator *cloneIterator(ElementIterator *iterator) noexcept
{
    return guarded<ElementIterator *>("clone", nullptr, [&]() -> ElementIterator * {
        Host::Impl *host = servingHost("ElementIterator.clone");
        if (host == nullptr) return nullptr;
        IteratorRecord *record = iteratorFor(host, iterator, "ElementIterator.clone");
        if (record == nullptr) return nullptr;
        return makeIterator(*host, *record->session, record->kind, record->scope, record->onlySelected, record->next);
    });
}

ElementId nextElement(ElementIterator *iterator) noexcept
{
    return guarded<ElementId>("next", nullptr, [&]() -> ElementId {
        Host::Impl *host = servingHost("ElementIterator.next");
        if (host == nullptr) return nullptr;
        IteratorRecord *record = iteratorFor(host, iterator, "ElementIterator.next");
        if (record == nullptr) return nullptr;
        host->countOther("ElementIterator.next");
        Mesh::Impl &mesh = host->m();
        if (record->kind == Kind::Edge) mesh.deriveEdges();
        uint32_t primary = UINT32_MAX;
        for (uint32_t layer : mesh.foreground) primary = std::min(primary, layer);
        for (; record->next < mesh.count(record->kind); ++record->next) {
            uint32_t index = record->next;
            uint32_t layer = mesh.layerOf(record->kind, index);
            bool inScope = layer != Mesh::Impl::removedLayer &&
                           (record->scope == LAYER_SCOPE_ALL || record->scope == LAYER_SCOPE_NON_EMPTY ||
                            (record->scope == LAYER_SCOPE_PRIMARY && layer == primary) ||
                            (record->scope == LAYER_SCOPE_BACKGROUND && !mesh.layerInForeground(layer)) ||
                            ((record->scope == LAYER_SCOPE_FOREGROUND || record->scope == LAYER_SCOPE_SELECTED) &&
                             mesh.layerInForeground(layer)));
            if (!inScope || (record->onlySelected && mesh.flags(record->kind)[index] == 0)) continue;
            ++record->next;
            return host->makeId(record->kind, index);
        }
        return nullptr;
    });
}

ElementIterator *makeIterator(Host::Impl &host, SessionRecord &session, Kind kind, int32_t scope, bool onlySelected,
                              uint32_t next)
{
    auto record = std::make_unique<IteratorRecord>();
    record->block =
        HostBlock::make(sizeof(ElementIterator), sizeof(ElementIterator), 8, host.guardMemory, "ElementIterator");
    record->session = &session;
    record->kind = kind;
    record->scope = scope;
    record->onlySelected = onlySelected;
    record->next = next;
    ElementIterator &iterator = *record->block.hostAs<ElementIterator>();
    iterator.detail = nullptr;
    iterator.destroy = destroyIterator;
    iterator.clone = cloneIterator;
    iterator.next = nextElement;
    ElementIterator *handed = record->block.moduleAs<ElementIterator>();
    session.iterators.push_back(std::move(record));
    return handed;
}

template <Kind kind>
ElementIterator *elementIterator(EditState state, int32_t layerScope, int32_t selectedOnly) noexcept
{
    static constexpr const char *members[] = {"EditSession.pointIterator", "EditSession.polygonIterator",
                                              "EditSession.edgeIterator"};
    return sessionRead<ElementIterator *>(
        members[kindIndex(kind)], state, Since::Edges, nullptr,
        [&](Host::Impl &host, SessionRecord &session, const char *operation) -> ElementIterator * {
            bool defined = layerScope >= 0 && layerScope <= LAYER_SCOPE_NON_EMPTY;
            if (!defined)
                host.breach(Rule::Argument, std::string(operation) + ": layer scope " + std::to_string(layerScope));
            if (selectedOnly != 0 && selectedOnly != 1)
                host.breach(Rule::Argument, std::string(operation) + ": selected-only " + std::to_string(selectedOnly));
            host.trace.push_back(operation);
            return makeIterator(host, session, kind, defined ? layerScope : LAYER_SCOPE_FOREGROUND, selectedOnly == 1,
                                0);
        });
}

}  // namespace

const Adjacency &elementNeighbours(Host::Impl &host, Kind kind)
{
    Mesh::Impl &mesh = host.m();
    mesh.deriveEdges();
    Adjacency &adjacency = host.neighbours[kind == Kind::Point ? 0 : 1];
    if (adjacency.version == mesh.storageVersion && adjacency.ids.guarded() == host.guardMemory) return adjacency;
    const size_t elements = mesh.count(kind);
    std::vector<uint32_t> start(elements + 1, 0);
    std::vector<uintptr_t> ids;
    if (kind == Kind::Point) {
        for (uint32_t e = 0; e < mesh.edges.size(); ++e) {
            if (mesh.edgeLayer[e] == Mesh::Impl::removedLayer) continue;
            ++start[mesh.edges[e].first + 1];
            ++start[mesh.edges[e].second + 1];
        }
        for (size_t i = 0; i < elements; ++i) start[i + 1] += start[i];
        ids.resize(start[elements]);
        std::vector<uint32_t> next(start.begin(), start.end() - 1);
        const uintptr_t base = reinterpret_cast<uintptr_t>(host.makeId(Kind::Edge, 0));
        for (uint32_t e = 0; e < mesh.edges.size(); ++e) {
            if (mesh.edgeLayer[e] == Mesh::Impl::removedLayer) continue;
            ids[next[mesh.edges[e].first]++] = base | e;
            ids[next[mesh.edges[e].second]++] = base | e;
        }
    } else {
        // Each polygon once along each of its edges, in polygon order.
        std::vector<std::vector<uint32_t>> along(elements);
        for (uint32_t p = 0; p < mesh.polygonCount(); ++p) {
            if (mesh.polygonLayers[p] == Mesh::Impl::removedLayer) continue;
            base::forEachPolygonEdge(mesh.polygonVertices(p), [&](uint32_t a, uint32_t b) {
                if (auto edge = mesh.edgeBetween(a, b); edge && (along[*edge].empty() || along[*edge].back() != p))
                    along[*edge].push_back(p);
            });
        }
        const uintptr_t base = reinterpret_cast<uintptr_t>(host.makeId(Kind::Polygon, 0));
        for (size_t e = 0; e < elements; ++e) {
            start[e + 1] = start[e] + static_cast<uint32_t>(along[e].size());
            for (uint32_t p : along[e]) ids.push_back(base | p);
        }
    }
    const size_t bytes = std::max<size_t>(ids.size(), 1) * sizeof(uintptr_t);
    adjacency.ids = HostBlock::make(bytes, bytes, 8, host.guardMemory, "a list of element ids");
    std::copy(ids.begin(), ids.end(), adjacency.ids.hostAs<uintptr_t>());
    adjacency.start = std::move(start);
    adjacency.version = mesh.storageVersion;
    return adjacency;
}

void installElementReads(EditSession &record)
{
    record.pointInfo = pointInfo;
    record.polygonInfo = polygonInfo;
    record.polygonNormal = polygonNormal;
    record.selectVertexMapForRead = selectVertexMapForRead;
    record.pointVertexMapValue = pointVertexMapValue;
    record.pointPolygonVertexMapValue = pointPolygonValue<false>;
    record.evaluatePointVertexMap = pointPolygonValue<true>;
    record.edgeInfo = edgeInfo;
    record.edgePolygons = edgePolygons;
    record.edgeFirstPoint = edgeEnd<true>;
    record.edgeSecondPoint = edgeEnd<false>;
    record.edgeBetweenPoints = edgeBetweenPoints;
    record.pointPosition = pointPosition;
    record.pointEdges = pointEdges;
    record.polygonType = polygonType;
    record.polygonPoints = polygonPoints;
    record.pointFlags = elementFlags<Kind::Point>;
    record.edgeFlags = elementFlags<Kind::Edge>;
    record.pointData = elementData<Kind::Point>;
    record.edgeData = elementData<Kind::Edge>;
    record.polygonData = elementData<Kind::Polygon>;
    record.pointLayer = elementLayer<Kind::Point>;
    record.edgeLayer = elementLayer<Kind::Edge>;
    record.polygonLayer = elementLayer<Kind::Polygon>;
    record.pointIsNew = elementIsNew<Kind::Point>;
    record.edgeIsNew = elementIsNew<Kind::Edge>;
    record.polygonIsNew = elementIsNew<Kind::Polygon>;
    record.pointIterator = elementIterator<Kind::Point>;
    record.edgeIterator = elementIterator<Kind::Edge>;
    record.polygonIterator = elementIterator<Kind::Polygon>;
    record.vertexMapExists = vertexMapExists;
    record.vertexMapDimension = vertexMapDimension;
    record.polygonSurface = polygonSurface;
}

}  // namespace sim

// The simulated host's mesh: points, polygons, derived edges, layers and
// the selection of each kind.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "base/mesh_rules.h"
#include "base/polygon_edges.h"
#include "sim/mesh_impl.h"

namespace sim {

uint32_t Mesh::Impl::intern(std::string_view name)
{
    auto found = nameIds.find(name);
    if (found != nameIds.end()) return found->second;
    auto id = static_cast<uint32_t>(names.size());
    names.emplace_back(name);
    nameIds.emplace(names.back(), id);
    ++storageVersion;
    return id;
}

// Calls visit(polygon, a, b) for every edge of every polygon but the
// removed ones, in polygon order, each polygon's edges as the host's rule
// gives them.
template <class Visit>
void forEachPair(const Mesh::Impl &mesh, Visit &&visit)
{
    const size_t polygons = mesh.polygonCount();
    const uint32_t *all = mesh.vertices.data();
    const bool anyRemoved = mesh.removedCount[kindIndex(Kind::Polygon)] > 0;
    for (size_t p = 0; p < polygons; ++p) {
        if (anyRemoved && mesh.polygonLayers[p] == Mesh::Impl::removedLayer) continue;
        std::span<const uint32_t> v(all + mesh.vertexStart[p], mesh.vertexStart[p + 1] - mesh.vertexStart[p]);
        base::forEachPolygonEdge(v, [&](uint32_t a, uint32_t b) { visit(p, a, b); });
    }
}

// Numbers every unordered pair in order of first appearance. Two passes: the
// first sizes each point's bucket, the second files each new pair in the
// bucket of its smaller point, so that a pair is looked for among the few
// edges of one point. Edges already numbered keep their number and
// selection: one that no polygon makes any longer is removed (its layer
// removedLayer), and the new ones follow them.
void Mesh::Impl::deriveEdges()
{
    if (edgesDerived) return;
    const size_t pointTotal = positions.size();
    bucketStart.assign(pointTotal + 1, 0);
    size_t pairs = 0;
    forEachPair(*this, [&](size_t, uint32_t a, uint32_t b) {
        ++bucketStart[std::min(a, b) + 1];
        ++pairs;
    });
    // The edges numbered before keep their places in the buckets.
    const std::vector<std::pair<uint32_t, uint32_t>> before = std::move(edges);
    std::vector<uint8_t> keptSelection = std::move(edgeSelected);
    for (const auto &[a, b] : before)
        if (std::max(a, b) < pointTotal) ++bucketStart[std::min(a, b) + 1];
    pairs += before.size();
    for (size_t p = 0; p < pointTotal; ++p) bucketStart[p + 1] += bucketStart[p];
    bucketEnd.assign(bucketStart.begin(), bucketStart.end() - 1);
    bucketOther.resize(pairs);
    bucketEdge.resize(pairs);

    edges.clear();
    edgeLayer.clear();
    edges.reserve(std::max(before.size(), pairs / 2 + 1));
    edgeLayer.reserve(edges.capacity());
    std::vector<uint8_t> made(before.size(), 0);  // an edge of before that a polygon makes now
    auto file = [&](uint32_t a, uint32_t b, uint32_t edge) {
        uint32_t low = std::min(a, b);
        uint32_t slot = bucketEnd[low]++;
        bucketOther[slot] = std::max(a, b);
        bucketEdge[slot] = edge;
    };
    for (const auto &[a, b] : before) {
        auto edge = static_cast<uint32_t>(edges.size());
        edges.emplace_back(a, b);
        edgeLayer.push_back(removedLayer);
        if (std::max(a, b) < pointTotal) file(a, b, edge);
    }
    forEachPair(*this, [&](size_t p, uint32_t a, uint32_t b) {
        uint32_t low = std::min(a, b), high = std::max(a, b);
        for (uint32_t slot = bucketStart[low]; slot < bucketEnd[low]; ++slot) {
            if (bucketOther[slot] != high) continue;
            uint32_t edge = bucketEdge[slot];
            if (edge < before.size() && made[edge] == 0) {
                made[edge] = 1;
                edgeLayer[edge] = polygonLayers[p];
            }
            return;
        }
        file(a, b, static_cast<uint32_t>(edges.size()));
        edges.emplace_back(a, b);
        edgeLayer.push_back(polygonLayers[p]);
    });
    edgeSelected.assign(edges.size(), 0);
    std::copy_n(keptSelection.begin(), std::min(keptSelection.size(), edges.size()), edgeSelected.begin());
    edgesDerived = true;

    size_t k = kindIndex(Kind::Edge);
    selectedAll[k] = selectedForeground[k] = foregroundCount[k] = removedCount[k] = 0;
    soleLayer[k] = edges.empty() ? 0 : edgeLayer[0];
    for (uint32_t e = 0; e < edges.size(); ++e) {
        if (edgeLayer[e] == removedLayer) {
            edgeSelected[e] = 0;
            ++removedCount[k];
        }
        if (edgeLayer[e] != soleLayer[k]) soleLayer[k] = mixedLayers;
        bool inScope = layerInForeground(edgeLayer[e]);
        if (inScope) ++foregroundCount[k];
        if (edgeSelected[e] != 0) {
            ++selectedAll[k];
            if (inScope) ++selectedForeground[k];
        }
    }
    ++storageVersion;
}

std::optional<uint32_t> Mesh::Impl::edgeBetween(uint32_t a, uint32_t b) const
{
    uint32_t low = std::min(a, b), high = std::max(a, b);
    if (!edgesDerived || low >= bucketEnd.size()) return std::nullopt;
    for (uint32_t slot = bucketStart[low]; slot < bucketEnd[low]; ++slot)
        if (bucketOther[slot] == high && edgeLayer[bucketEdge[slot]] != removedLayer) return bucketEdge[slot];
    return std::nullopt;
}

void Mesh::Impl::select(Kind kind, uint32_t index, bool selected)
{
    uint8_t &flag = flags(kind)[index];
    if ((flag != 0) == selected) return;
    flag = selected ? 1 : 0;
    size_t k = kindIndex(kind);
    bool inScope = inForeground(kind, index);
    if (selected) {
        ++selectedAll[k];
        if (inScope) ++selectedForeground[k];
    } else {
        --selectedAll[k];
        if (inScope) --selectedForeground[k];
    }
}

void Mesh::Impl::selectForegroundPolygons(std::span<const uint32_t> polygons)
{
    if (!allInForeground(Kind::Polygon)) {
        for (uint32_t p : polygons)
            if (layerInForeground(polygonLayers[p])) select(Kind::Polygon, p, true);
        return;
    }
    uint8_t *flag = polygonSelected.data();
    size_t added = 0;
    for (uint32_t p : polygons) {
        added += flag[p] == 0;
        flag[p] = 1;
    }
    size_t k = kindIndex(Kind::Polygon);
    selectedAll[k] += added;
    selectedForeground[k] += added;
}

void Mesh::Impl::clearForeground(Kind kind)
{
    size_t k = kindIndex(kind);
    auto &f = flags(kind);
    if (allInForeground(kind)) {
        std::memset(f.data(), 0, f.size());
        selectedAll[k] = selectedForeground[k] = 0;
        return;
    }
    for (uint32_t i = 0; i < f.size(); ++i)
        if (f[i] != 0 && inForeground(kind, i)) select(kind, i, false);
}

void Mesh::Impl::applyChanges(Kind kind, uint8_t *wanted, size_t first, size_t last)
{
    if (first > last) return;
    if (!allInForeground(kind)) {
        for (size_t i = first; i <= last; ++i) {
            if (wanted[i] != 0) select(kind, static_cast<uint32_t>(i), wanted[i] == changeSelect);
            wanted[i] = 0;
        }
        return;
    }
    // Every element in the foreground: one sweep that also counts.
    uint8_t *flag = flags(kind).data();
    ptrdiff_t delta = 0;
    for (size_t i = first; i <= last; ++i) {
        uint8_t change = wanted[i];
        uint8_t before = flag[i];
        uint8_t after = change == 0 ? before : static_cast<uint8_t>(change == changeSelect);
        delta += static_cast<ptrdiff_t>(after) - static_cast<ptrdiff_t>(before != 0);
        flag[i] = after;
        wanted[i] = 0;
    }
    size_t k = kindIndex(kind);
    selectedAll[k] = static_cast<size_t>(static_cast<ptrdiff_t>(selectedAll[k]) + delta);
    selectedForeground[k] = static_cast<size_t>(static_cast<ptrdiff_t>(selectedForeground[k]) + delta);
}

void Mesh::Impl::recount()
{
    for (Kind kind : {Kind::Point, Kind::Polygon, Kind::Edge}) {
        size_t k = kindIndex(kind);
        selectedAll[k] = selectedForeground[k] = foregroundCount[k] = 0;
        soleLayer[k] = count(kind) == 0 ? 0 : layerOf(kind, 0);
        const auto &f = flags(kind);
        for (uint32_t i = 0; i < count(kind); ++i) {
            if (layerOf(kind, i) != soleLayer[k]) soleLayer[k] = mixedLayers;
            bool inScope = inForeground(kind, i);
            if (inScope) ++foregroundCount[k];
            if (f[i] != 0) {
                ++selectedAll[k];
                if (inScope) ++selectedForeground[k];
            }
        }
    }
}

void Mesh::Impl::invalidateDerived()
{
    for (Grouping &grouping : byName) grouping.built = false;
    edgesDerived = false;
}

namespace {

// Groups the elements 0 to keys.size() - 1 by their key (0 to groups - 1),
// by counting: one pass to size the groups, one to fill them.
void groupByKey(Grouping &grouping, size_t groups, size_t elements, auto keyOf)
{
    grouping.start.assign(groups + 1, 0);
    for (size_t i = 0; i < elements; ++i) ++grouping.start[keyOf(i) + 1];
    for (size_t g = 0; g < groups; ++g) grouping.start[g + 1] += grouping.start[g];
    grouping.members.resize(elements);
    std::vector<uint32_t> next(grouping.start.begin(), grouping.start.end() - 1);
    for (size_t i = 0; i < elements; ++i) grouping.members[next[keyOf(i)]++] = static_cast<uint32_t>(i);
    grouping.built = true;
}

}  // namespace

const Grouping &Mesh::Impl::polygonsByName(int slot)
{
    Grouping &grouping = byName[static_cast<size_t>(slot)];
    if (grouping.built) return grouping;
    const std::vector<uint32_t> &tag = tags[static_cast<size_t>(slot)];
    const size_t without = names.size();
    groupByKey(grouping, names.size() + 1, polygonCount(),
               [&](size_t p) -> size_t { return tag[p] == noTag ? without : tag[p]; });
    return grouping;
}

void Mesh::Impl::selectForegroundPolygonsOfType(PolygonType type)
{
    if (!allInForeground(Kind::Polygon)) {
        for (uint32_t p = 0; p < polygonCount(); ++p)
            if (polygonTypes[p] == type && layerInForeground(polygonLayers[p])) select(Kind::Polygon, p, true);
        return;
    }
    // Every polygon in the foreground: one sweep over the types that also counts.
    const PolygonType *types = polygonTypes.data();
    uint8_t *flag = polygonSelected.data();
    size_t added = 0;
    for (size_t p = 0, n = polygonCount(); p < n; ++p) {
        uint8_t matches = types[p] == type;
        added += matches & (flag[p] ^ 1u);
        flag[p] |= matches;
    }
    size_t k = kindIndex(Kind::Polygon);
    selectedAll[k] += added;
    selectedForeground[k] += added;
}

Mesh::Mesh() : impl_(std::make_unique<Impl>()) {}
Mesh::~Mesh() = default;
Mesh::Mesh(Mesh &&) noexcept = default;
Mesh &Mesh::operator=(Mesh &&) noexcept = default;
Mesh::Mesh(const Mesh &other) : impl_(std::make_unique<Impl>(*other.impl_)) {}
Mesh &Mesh::operator=(const Mesh &other)
{
    if (this != &other) impl_ = std::make_unique<Impl>(*other.impl_);
    return *this;
}

namespace {

// An optional per-element array: empty becomes n copies of fill; any other
// size than n is refused.
template <class T>
void sizeOrFill(std::vector<T> &array, size_t n, T fill, const char *what)
{
    if (array.empty()) array.assign(n, fill);
    if (array.size() != n) throw std::invalid_argument(std::string("mesh arrays: ") + what + " has the wrong size");
}

// The polygons of mesh arrays as the mesh rules read them. The host keeps
// no list of layers, and a polygon may use the points of any layer: of the
// rules of a valid mesh, those on layers are not the host's.
struct ArrayPolygons {
    const MeshArrays &a;
    size_t count() const { return a.vertexStart.empty() ? 0 : a.vertexStart.size() - 1; }
    std::span<const uint32_t> vertices(size_t p) const
    {
        return {a.vertices.data() + a.vertexStart[p], a.vertexStart[p + 1] - a.vertexStart[p]};
    }
    uint32_t layer(size_t) const { return 0; }
};

// One polygon about to be added, as the mesh rules read it.
struct NewPolygon {
    std::span<const uint32_t> list;
    size_t count() const { return 1; }
    std::span<const uint32_t> vertices(size_t) const { return list; }
    uint32_t layer(size_t) const { return 0; }
};

[[noreturn]] void refuseArrays(const base::MeshFault &fault)
{
    static const char *const tags[] = {"surface", "part", "colour"};
    std::string where = "polygon " + std::to_string(fault.element) + ", ";
    where += fault.rule == base::MeshRule::Tag ? std::string(tags[fault.part]) + " tag"
                                               : "vertex " + std::to_string(fault.part);
    throw std::invalid_argument("mesh arrays: " + where + ": " + base::describe(fault));
}

void checkPolygons(const MeshArrays &a, size_t polygons)
{
    bool spans = a.vertexStart.empty() ? a.vertices.empty()
                                       : a.vertexStart.front() == 0 && a.vertexStart.back() == a.vertices.size();
    if (!spans) throw std::invalid_argument("mesh arrays: vertex offsets do not span the vertex list");
    for (size_t p = 0; p < polygons; ++p)
        if (a.vertexStart[p] > a.vertexStart[p + 1])
            throw std::invalid_argument("mesh arrays: vertex offsets go backwards at polygon " + std::to_string(p));
    if (auto fault = base::firstPolygonFault(ArrayPolygons{a}, a.positions.size())) refuseArrays(*fault);
}

}  // namespace

Mesh::Mesh(MeshArrays a) : impl_(std::make_unique<Impl>())
{
    Impl &m = *impl_;
    const size_t points = a.positions.size();
    const size_t polygons = a.vertexStart.empty() ? 0 : a.vertexStart.size() - 1;
    if (a.vertices.size() > UINT32_MAX || points > UINT32_MAX)
        throw std::invalid_argument("mesh arrays: too many points or vertices");
    checkPolygons(a, polygons);
    sizeOrFill(a.pointLayers, points, 0u, "pointLayers");
    sizeOrFill(a.pointSelected, points, uint8_t{0}, "pointSelected");
    sizeOrFill(a.types, polygons, PolygonType::Face, "types");
    sizeOrFill(a.polygonLayers, polygons, 0u, "polygonLayers");
    sizeOrFill(a.polygonSelected, polygons, uint8_t{0}, "polygonSelected");

    // Names are interned once each; a text given twice is one name.
    std::vector<uint32_t> renamed(a.names.size());
    bool merged = false;
    for (size_t n = 0; n < a.names.size(); ++n) {
        renamed[n] = m.intern(a.names[n]);
        merged = merged || renamed[n] != n;
    }
    for (auto &tag : a.tags) sizeOrFill(tag, polygons, noTag, "tags");
    auto tagOf = [&](size_t p, uint32_t slot) { return a.tags[slot][p]; };
    if (auto fault = base::firstTagFault(polygons, a.names.size(), noTag, tagOf)) refuseArrays(*fault);
    for (auto &tag : a.tags)
        for (uint32_t &name : tag)
            if (merged && name != noTag) name = renamed[name];

    m.positions = std::move(a.positions);
    m.pointLayers = std::move(a.pointLayers);
    m.pointSelected = std::move(a.pointSelected);
    if (polygons > 0) m.vertexStart = std::move(a.vertexStart);
    m.vertices = std::move(a.vertices);
    m.polygonTypes = std::move(a.types);
    m.polygonLayers = std::move(a.polygonLayers);
    m.tags = std::move(a.tags);
    m.polygonSelected = std::move(a.polygonSelected);
    for (uint8_t &flag : m.pointSelected) flag = flag != 0;
    for (uint8_t &flag : m.polygonSelected) flag = flag != 0;
    m.recount();
}

uint32_t Mesh::addPoint(float x, float y, float z, bool selected, uint32_t layer)
{
    Impl &m = *impl_;
    uint32_t index = m.appendPoint({x, y, z}, layer);
    if (selected) m.select(Kind::Point, index, true);
    return index;
}

uint32_t Mesh::addPolygon(PolygonSpec spec)
{
    Impl &m = *impl_;
    if (auto fault = base::firstPolygonFault(NewPolygon{spec.vertices}, m.positions.size()))
        throw std::out_of_range("the new polygon's vertex " + std::to_string(fault->part) + ": " +
                                base::describe(*fault));
    const std::optional<std::string> *texts[3] = {&spec.surface, &spec.part, &spec.color};
    std::array<uint32_t, 3> names{};
    for (size_t slot = 0; slot < 3; ++slot) names[slot] = *texts[slot] ? m.intern(**texts[slot]) : noTag;
    uint32_t index = m.appendPolygon(spec.vertices, spec.type, names, spec.layer);
    if (spec.selected) m.select(Kind::Polygon, index, true);
    return index;
}

void Mesh::setForegroundLayers(std::vector<uint32_t> layers)
{
    Impl &m = *impl_;
    m.foreground = std::move(layers);
    m.isForeground.assign(m.isForeground.size(), 0);
    for (uint32_t layer : m.foreground) {
        if (layer >= m.isForeground.size()) m.isForeground.resize(static_cast<size_t>(layer) + 1, 0);
        m.isForeground[layer] = 1;
    }
    m.recount();
}

const std::vector<uint32_t> &Mesh::foregroundLayers() const { return impl_->foreground; }

void Mesh::reserve(size_t points, size_t polygons, size_t vertices)
{
    Impl &m = *impl_;
    m.positions.reserve(points);
    m.pointLayers.reserve(points);
    m.pointSelected.reserve(points);
    m.vertexStart.reserve(polygons + 1);
    m.vertices.reserve(vertices);
    m.polygonTypes.reserve(polygons);
    m.polygonLayers.reserve(polygons);
    for (auto &tag : m.tags) tag.reserve(polygons);
    m.polygonSelected.reserve(polygons);
}

size_t Mesh::pointCount() const { return impl_->positions.size(); }
size_t Mesh::polygonCount() const { return impl_->polygonCount(); }
size_t Mesh::edgeCount() const
{
    impl_->deriveEdges();
    return impl_->edges.size();
}

Mesh::Point Mesh::point(uint32_t index) const
{
    const auto &p = impl_->positions.at(index);
    return {p[0], p[1], p[2], impl_->pointLayers[index]};
}

std::span<const uint32_t> Mesh::vertices(uint32_t polygon) const
{
    if (polygon >= impl_->polygonCount()) throw std::out_of_range("no such polygon");
    return impl_->polygonVertices(polygon);
}

PolygonType Mesh::type(uint32_t polygon) const { return impl_->polygonTypes.at(polygon); }
uint32_t Mesh::polygonLayer(uint32_t polygon) const { return impl_->polygonLayers.at(polygon); }

std::optional<std::string_view> Mesh::tag(uint32_t polygon, uint32_t tagType) const
{
    int slot = tagSlot(tagType);
    if (slot < 0) return std::nullopt;
    uint32_t name = impl_->tags[static_cast<size_t>(slot)].at(polygon);
    if (name == noTag) return std::nullopt;
    return std::string_view(impl_->names[name]);
}

std::pair<uint32_t, uint32_t> Mesh::edgePoints(uint32_t edge) const
{
    impl_->deriveEdges();
    return impl_->edges.at(edge);
}

std::optional<uint32_t> Mesh::findEdge(uint32_t a, uint32_t b) const
{
    impl_->deriveEdges();
    return impl_->edgeBetween(a, b);
}

// Edges not yet derived are derived for an edge selection only when it
// holds something: one that is empty is known to be without them.
namespace {
bool edgeSelectionEmpty(const Mesh::Impl &m) { return m.selectedAll[kindIndex(Kind::Edge)] == 0; }
}  // namespace

bool Mesh::isSelected(Kind kind, uint32_t index) const
{
    if (kind == Kind::Edge) impl_->deriveEdges();
    return impl_->flags(kind).at(index) != 0;
}

void Mesh::setSelected(Kind kind, uint32_t index, bool selected)
{
    if (kind == Kind::Edge) impl_->deriveEdges();
    if (index >= impl_->count(kind)) throw std::out_of_range("no such element");
    impl_->select(kind, index, selected);
}

void Mesh::clearSelection(Kind kind)
{
    Impl &m = *impl_;
    if (kind == Kind::Edge && !m.edgesDerived && edgeSelectionEmpty(m)) return;
    if (kind == Kind::Edge) m.deriveEdges();
    auto &f = m.flags(kind);
    std::fill(f.begin(), f.end(), uint8_t{0});
    m.selectedAll[kindIndex(kind)] = 0;
    m.selectedForeground[kindIndex(kind)] = 0;
}

std::vector<uint32_t> Mesh::selected(Kind kind) const
{
    if (kind == Kind::Edge && !impl_->edgesDerived && edgeSelectionEmpty(*impl_)) return {};
    if (kind == Kind::Edge) impl_->deriveEdges();
    std::vector<uint32_t> result;
    const auto &f = impl_->flags(kind);
    result.reserve(impl_->selectedAll[kindIndex(kind)]);
    for (uint32_t i = 0; i < f.size(); ++i)
        if (f[i] != 0) result.push_back(i);
    return result;
}

uint64_t Mesh::geometryVersion() const { return impl_->geometryVersion; }

size_t Mesh::selectedCount(Kind kind) const { return impl_->selectedAll[kindIndex(kind)]; }

size_t Mesh::selectedInForeground(Kind kind) const
{
    if (kind == Kind::Edge && !impl_->edgesDerived && edgeSelectionEmpty(*impl_)) return 0;
    if (kind == Kind::Edge) impl_->deriveEdges();
    return impl_->selectedForeground[kindIndex(kind)];
}

}  // namespace sim

// The simulated host's mesh: points, polygons, derived edges, layers and
// the selection of each kind.
#include <algorithm>
#include <stdexcept>

#include "sim/mesh_impl.h"

namespace sim {

uint32_t Mesh::Impl::intern(const std::string &name)
{
    auto found = nameIds.find(name);
    if (found != nameIds.end()) return found->second;
    auto id = static_cast<uint32_t>(names.size());
    names.push_back(name);
    nameIds.emplace(name, id);
    return id;
}

// Calls visit(polygon, a, b) for every pair of neighbouring positions of
// every polygon, in order, each vertex list in order with the closing pair
// last, leaving out pairs that name one point twice.
template <class Visit>
void forEachPair(const std::vector<Mesh::Impl::Polygon> &polygons, Visit &&visit)
{
    for (size_t p = 0; p < polygons.size(); ++p) {
        const auto &v = polygons[p].vertices;
        size_t n = v.size();
        if (n < 2) continue;
        for (size_t i = 0; i < n; ++i) {
            uint32_t a = v[i];
            uint32_t b = i + 1 < n ? v[i + 1] : v[0];
            if (a != b) visit(p, a, b);
        }
    }
}

// Numbers every unordered pair in order of first appearance. Two passes: the
// first sizes each point's bucket, the second files each new pair in the
// bucket of its smaller point, so that a pair is looked for among the few
// edges of one point. Edges already numbered keep their number and selection.
void Mesh::Impl::deriveEdges()
{
    if (edgesDerived) return;
    const size_t pointTotal = points.size();
    bucketStart.assign(pointTotal + 1, 0);
    size_t pairs = 0;
    forEachPair(polygons, [&](size_t, uint32_t a, uint32_t b) {
        ++bucketStart[std::min(a, b) + 1];
        ++pairs;
    });
    for (size_t p = 0; p < pointTotal; ++p) bucketStart[p + 1] += bucketStart[p];
    bucketEnd.assign(bucketStart.begin(), bucketStart.end() - 1);
    bucketOther.resize(pairs);
    bucketEdge.resize(pairs);

    std::vector<uint8_t> keptSelection = std::move(edgeSelected);
    edges.clear();
    edgeLayer.clear();
    edgeSelected.clear();
    forEachPair(polygons, [&](size_t p, uint32_t a, uint32_t b) {
        uint32_t low = std::min(a, b), high = std::max(a, b);
        for (uint32_t slot = bucketStart[low]; slot < bucketEnd[low]; ++slot)
            if (bucketOther[slot] == high) return;
        uint32_t slot = bucketEnd[low]++;
        bucketOther[slot] = high;
        bucketEdge[slot] = static_cast<uint32_t>(edges.size());
        edges.emplace_back(a, b);
        edgeLayer.push_back(polygons[p].layer);
    });
    edgeSelected.assign(edges.size(), 0);
    std::copy_n(keptSelection.begin(), std::min(keptSelection.size(), edges.size()), edgeSelected.begin());
    edgesDerived = true;

    size_t k = kindIndex(Kind::Edge);
    selectedAll[k] = selectedForeground[k] = foregroundCount[k] = 0;
    for (uint32_t e = 0; e < edges.size(); ++e) {
        bool inScope = layerInForeground(edgeLayer[e]);
        if (inScope) ++foregroundCount[k];
        if (edgeSelected[e] != 0) {
            ++selectedAll[k];
            if (inScope) ++selectedForeground[k];
        }
    }
}

std::optional<uint32_t> Mesh::Impl::edgeBetween(uint32_t a, uint32_t b) const
{
    uint32_t low = std::min(a, b), high = std::max(a, b);
    if (!edgesDerived || low >= bucketEnd.size()) return std::nullopt;
    for (uint32_t slot = bucketStart[low]; slot < bucketEnd[low]; ++slot)
        if (bucketOther[slot] == high) return bucketEdge[slot];
    return std::nullopt;
}

size_t Mesh::Impl::count(Kind kind) const
{
    switch (kind) {
    case Kind::Point: return points.size();
    case Kind::Polygon: return polygons.size();
    case Kind::Edge: return edges.size();
    }
    return 0;
}

uint32_t Mesh::Impl::layerOf(Kind kind, uint32_t index) const
{
    switch (kind) {
    case Kind::Point: return points[index].layer;
    case Kind::Polygon: return polygons[index].layer;
    case Kind::Edge: return edgeLayer[index];
    }
    return 0;
}

std::vector<uint8_t> &Mesh::Impl::flags(Kind kind)
{
    switch (kind) {
    case Kind::Point: return pointSelected;
    case Kind::Polygon: return polygonSelected;
    case Kind::Edge: break;
    }
    return edgeSelected;
}

const std::vector<uint8_t> &Mesh::Impl::flags(Kind kind) const
{
    return const_cast<Impl *>(this)->flags(kind);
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

void Mesh::Impl::recount()
{
    for (Kind kind : {Kind::Point, Kind::Polygon, Kind::Edge}) {
        size_t k = kindIndex(kind);
        selectedAll[k] = selectedForeground[k] = foregroundCount[k] = 0;
        const auto &f = flags(kind);
        for (uint32_t i = 0; i < count(kind); ++i) {
            bool inScope = inForeground(kind, i);
            if (inScope) ++foregroundCount[k];
            if (f[i] != 0) {
                ++selectedAll[k];
                if (inScope) ++selectedForeground[k];
            }
        }
    }
}

const Mesh::Impl::TagIndex &Mesh::Impl::tagIndexFor(int slot)
{
    TagIndex &index = tagIndex[static_cast<size_t>(slot)];
    if (index.built) return index;
    index.byName.assign(names.size(), {});
    index.without.clear();
    for (uint32_t p = 0; p < polygons.size(); ++p) {
        uint32_t name = polygons[p].tags[static_cast<size_t>(slot)];
        if (name == kNoName)
            index.without.push_back(p);
        else
            index.byName[name].push_back(p);
    }
    index.built = true;
    return index;
}

const std::vector<uint32_t> &Mesh::Impl::polygonsOfType(PolygonType type)
{
    if (!typeIndexBuilt) {
        for (auto &list : byType) list.clear();
        for (uint32_t p = 0; p < polygons.size(); ++p)
            byType[static_cast<size_t>(polygons[p].type)].push_back(p);
        typeIndexBuilt = true;
    }
    return byType[static_cast<size_t>(type)];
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

uint32_t Mesh::addPoint(float x, float y, float z, bool selected, uint32_t layer)
{
    Impl &m = *impl_;
    auto index = static_cast<uint32_t>(m.points.size());
    m.points.push_back({x, y, z, layer});
    m.pointSelected.push_back(0);
    if (m.layerInForeground(layer)) ++m.foregroundCount[kindIndex(Kind::Point)];
    if (selected) m.select(Kind::Point, index, true);
    return index;
}

uint32_t Mesh::addPolygon(PolygonSpec spec)
{
    Impl &m = *impl_;
    for (uint32_t v : spec.vertices)
        if (v >= m.points.size()) throw std::out_of_range("polygon vertex names no point");
    Impl::Polygon polygon;
    polygon.vertices = std::move(spec.vertices);
    polygon.layer = spec.layer;
    polygon.type = spec.type;
    if (spec.surface) polygon.tags[0] = m.intern(*spec.surface);
    if (spec.part) polygon.tags[1] = m.intern(*spec.part);
    if (spec.color) polygon.tags[2] = m.intern(*spec.color);
    auto index = static_cast<uint32_t>(m.polygons.size());
    m.polygons.push_back(std::move(polygon));
    m.polygonSelected.push_back(0);
    if (m.layerInForeground(spec.layer)) ++m.foregroundCount[kindIndex(Kind::Polygon)];
    if (spec.selected) m.select(Kind::Polygon, index, true);
    for (auto &tagIndex : m.tagIndex) tagIndex.built = false;
    m.typeIndexBuilt = false;
    m.edgesDerived = false;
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

void Mesh::reserve(size_t points, size_t polygons)
{
    impl_->points.reserve(points);
    impl_->pointSelected.reserve(points);
    impl_->polygons.reserve(polygons);
    impl_->polygonSelected.reserve(polygons);
}

size_t Mesh::pointCount() const { return impl_->points.size(); }
size_t Mesh::polygonCount() const { return impl_->polygons.size(); }
size_t Mesh::edgeCount() const
{
    impl_->deriveEdges();
    return impl_->edges.size();
}

const Mesh::Point &Mesh::point(uint32_t index) const { return impl_->points.at(index); }
const std::vector<uint32_t> &Mesh::vertices(uint32_t polygon) const { return impl_->polygons.at(polygon).vertices; }
PolygonType Mesh::type(uint32_t polygon) const { return impl_->polygons.at(polygon).type; }
uint32_t Mesh::polygonLayer(uint32_t polygon) const { return impl_->polygons.at(polygon).layer; }

std::optional<std::string_view> Mesh::tag(uint32_t polygon, uint32_t tagType) const
{
    int slot = tagSlot(tagType);
    if (slot < 0) return std::nullopt;
    uint32_t name = impl_->polygons.at(polygon).tags[static_cast<size_t>(slot)];
    if (name == kNoName) return std::nullopt;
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
    if (kind == Kind::Edge) impl_->deriveEdges();
    Impl &m = *impl_;
    auto &f = m.flags(kind);
    std::fill(f.begin(), f.end(), uint8_t{0});
    m.selectedAll[kindIndex(kind)] = 0;
    m.selectedForeground[kindIndex(kind)] = 0;
}

std::vector<uint32_t> Mesh::selected(Kind kind) const
{
    if (kind == Kind::Edge) impl_->deriveEdges();
    std::vector<uint32_t> result;
    const auto &f = impl_->flags(kind);
    result.reserve(impl_->selectedAll[kindIndex(kind)]);
    for (uint32_t i = 0; i < f.size(); ++i)
        if (f[i] != 0) result.push_back(i);
    return result;
}

size_t Mesh::selectedCount(Kind kind) const
{
    if (kind == Kind::Edge) impl_->deriveEdges();
    return impl_->selectedAll[kindIndex(kind)];
}

}  // namespace sim

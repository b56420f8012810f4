// The edits of the host's edit sessions on the mesh: elements appended,
// points moved, polygons given tags, types and vertex lists, elements
// removed, and the removed ones dropped once the activation has ended.
#include <algorithm>
#include <stdexcept>

#include "sim/mesh_impl.h"

namespace sim {

// Each edit changes the parallel arrays of one kind in step, so that an index names the same
// element in all of them, and then raises the version counters that tell scans to read anew.
// Appends check the index range before they touch an array, and call noteLayer only after the
// push, because it recognises a first element by a count of 1. Removal merely relabels the layer.
// compact() later builds a map from old to new index for each kind, passes the arrays through
// these maps, and has the edges derived again from the renumbered polygons.
uint32_t Mesh::Impl::appendPoint(const std::array<float, 3> &position, uint32_t layer)
{
    if (positions.size() >= UINT32_MAX - 1) throw std::length_error("too many points");
    auto index = static_cast<uint32_t>(positions.size());
    positions.push_back(position);
    pointLayers.push_back(layer);
    pointSelected.push_back(0);
    noteLayer(Kind::Point, layer);
    if (layerInForeground(layer)) ++foregroundCount[kindIndex(Kind::Point)];
    ++storageVersion;
    ++geometryVersion;
    return index;
}

uint32_t Mesh::Impl::appendPolygon(std::span<const uint32_t> points, PolygonType type,
                                   const std::array<uint32_t, 3> &tagNames, uint32_t layer)
{
    // Tested before the first insert, so a throw leaves the arrays as they were. points must not
    // view into vertices, since the insert may move that storage.
    if (vertices.size() + points.size() > UINT32_MAX || polygonCount() >= UINT32_MAX - 1)
        throw std::length_error("too many vertices");
    vertices.insert(vertices.end(), points.begin(), points.end());
    // Stores the end of the new list, which is also the start of the next: {0, 3} plus a polygon
    // of 4 points gives {0, 3, 7}.
    vertexStart.push_back(static_cast<uint32_t>(vertices.size()));
    polygonTypes.push_back(type);
    polygonLayers.push_back(layer);
    for (size_t slot = 0; slot < 3; ++slot) tags[slot].push_back(tagNames[slot]);
    auto index = static_cast<uint32_t>(polygonSelected.size());
    polygonSelected.push_back(0);
    noteLayer(Kind::Polygon, layer);
    if (layerInForeground(layer)) ++foregroundCount[kindIndex(Kind::Polygon)];
    invalidateDerived();
    ++storageVersion;
    ++geometryVersion;
    return index;
}

void Mesh::Impl::movePoint(uint32_t point, const std::array<float, 3> &position)
{
    positions[point] = position;
    ++geometryVersion;
}

void Mesh::Impl::setTag(uint32_t polygon, int slot, uint32_t name)
{
    tags[static_cast<size_t>(slot)][polygon] = name;
    // The grouping of this slot still files the polygon under its old name, so it has to be built
    // again before use.
    byName[static_cast<size_t>(slot)].built = false;
    ++geometryVersion;
}

void Mesh::Impl::setType(uint32_t polygon, PolygonType type)
{
    polygonTypes[polygon] = type;
    ++geometryVersion;
}

void Mesh::Impl::replaceVertices(uint32_t polygon, std::span<const uint32_t> points)
{
    const uint32_t first = vertexStart[polygon];
    const uint32_t count = vertexStart[polygon + 1] - first;
    if (points.size() == count) {
        std::copy(points.begin(), points.end(), vertices.begin() + first);
    } else {
        if (vertices.size() - count + points.size() > UINT32_MAX) throw std::length_error("too many vertices");
        auto at = vertices.begin() + first;
        at = vertices.erase(at, at + count);
        vertices.insert(at, points.begin(), points.end());
        // Signed, as the list may shrink. With starts {0, 3, 7}, giving polygon 0 five points
        // shifts the later starts by 2, to {0, 5, 9}.
        const auto shift = static_cast<int64_t>(points.size()) - count;
        for (size_t p = polygon + 1; p < vertexStart.size(); ++p)
            vertexStart[p] = static_cast<uint32_t>(vertexStart[p] + shift);
    }
    // Needed even when the count is unchanged, because other points make other edges.
    invalidateDerived();
    ++storageVersion;
    ++geometryVersion;
}

void Mesh::Impl::remove(Kind kind, uint32_t index)
{
    select(kind, index, false);
    const size_t k = kindIndex(kind);
    // Must come before the layer is overwritten, since the test reads the element's old layer.
    if (inForeground(kind, index)) --foregroundCount[k];
    uint32_t &layer = kind == Kind::Point     ? pointLayers[index]
                      : kind == Kind::Polygon ? polygonLayers[index]
                                              : edgeLayer[index];
    layer = removedLayer;
    if (count(kind) > 1) soleLayer[k] = mixedLayers;
    ++removedCount[k];
    if (kind == Kind::Polygon) invalidateDerived();
    ++storageVersion;
    ++geometryVersion;
}

namespace {

// Keeps the entries of array whose index kept says, in order.
template <class T>
void keepOnly(std::vector<T> &array, const std::vector<uint32_t> &newIndex)
{
    // Works in place because to never passes from, so no entry is overwritten before it is read.
    // With newIndex {0, UINT32_MAX, 1}, a b c becomes a c.
    size_t to = 0;
    for (size_t from = 0; from < array.size(); ++from)
        if (newIndex[from] != UINT32_MAX) array[to++] = std::move(array[from]);
    array.resize(to);
}

}  // namespace

// Indices held from before a call that returns true may name other elements afterwards.
bool Mesh::Impl::compact()
{
    if (removedCount[0] == 0 && removedCount[1] == 0 && removedCount[2] == 0) return false;
    deriveEdges();  // the edges of the polygons as they stand, numbered as before
    std::array<std::vector<uint32_t>, 3> newIndex;
    for (Kind kind : {Kind::Point, Kind::Polygon, Kind::Edge}) {
        std::vector<uint32_t> &map = newIndex[kindIndex(kind)];
        // UINT32_MAX marks a dropped element. With the second of four removed, the map becomes {0,
        // UINT32_MAX, 1, 2}.
        map.assign(count(kind), UINT32_MAX);
        uint32_t next = 0;
        for (uint32_t i = 0; i < map.size(); ++i)
            if (!removed(kind, i)) map[i] = next++;
    }
    const std::vector<uint32_t> &pointIndex = newIndex[0], &polygonIndex = newIndex[1], &edgeIndex = newIndex[2];
    // Polygons, their vertex lists renumbered.
    std::vector<uint32_t> keptStart{0};
    std::vector<uint32_t> keptVertices;
    keptVertices.reserve(vertices.size());
    // Runs before polygonTypes is squeezed, because polygonCount() and vertexStart must still
    // describe the old numbering.
    for (uint32_t p = 0; p < polygonCount(); ++p) {
        if (polygonIndex[p] == UINT32_MAX) continue;
        // Relies on no kept polygon using a removed point, whose entry in the map is UINT32_MAX.
        for (uint32_t v = vertexStart[p]; v < vertexStart[p + 1]; ++v) keptVertices.push_back(pointIndex[vertices[v]]);
        keptStart.push_back(static_cast<uint32_t>(keptVertices.size()));
    }
    vertexStart = std::move(keptStart);
    vertices = std::move(keptVertices);
    keepOnly(polygonTypes, polygonIndex);
    keepOnly(polygonLayers, polygonIndex);
    for (auto &tag : tags) keepOnly(tag, polygonIndex);
    keepOnly(polygonSelected, polygonIndex);
    keepOnly(positions, pointIndex);
    keepOnly(pointLayers, pointIndex);
    keepOnly(pointSelected, pointIndex);
    // Edges keep their order, their points renumbered.
    std::vector<std::pair<uint32_t, uint32_t>> keptEdges;
    for (uint32_t e = 0; e < edges.size(); ++e)
        if (edgeIndex[e] != UINT32_MAX) keptEdges.emplace_back(pointIndex[edges[e].first], pointIndex[edges[e].second]);
    std::vector<uint8_t> keptEdgeSelection = edgeSelected;
    keepOnly(keptEdgeSelection, edgeIndex);
    removedCount = {};
    for (Grouping &grouping : byName) grouping.built = false;
    // Put in place before deriveEdges(), which keeps the numbers and selection of edges already
    // listed.
    edges = std::move(keptEdges);
    edgeSelected = std::move(keptEdgeSelection);
    edgesDerived = false;
    deriveEdges();
    recount();
    ++storageVersion;
    return true;
}

}  // namespace sim

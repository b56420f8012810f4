// The inside of sim::Mesh, shared by the mesh and the host that serves it.
//
// Everything is kept in flat arrays, one entry per element: positions and
// layers of the points; for the polygons an offset into one list of all
// vertex indices, a type, a layer and one interned name per tag slot; and a
// byte of selection per element. The selected counts (in all layers and in
// the foreground) are kept up to date as selections change, so that
// counting costs nothing. Edges, and the indices from tag name to polygons,
// are derived on first use, each as one flat list, and derived anew when
// polygons are added (appending polygons keeps the numbers and selection of
// the edges already there).
//
// An edit session of the host changes the mesh in place: it appends
// elements, moves points, sets tags, types and vertex lists, and removes
// elements by moving them to a layer no scope holds (removedLayer), so that
// every index stays what it was for the rest of the activation; compact()
// drops them once it has ended. Edges keep their numbers when they are
// derived anew: an edge no polygon has any longer goes to that layer too,
// and a new one comes after the others.
#pragma once

#include <array>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/string_map.h"
#include "sim/sim.h"

namespace sim {

// Index of a tag type in the per-polygon tag arrays, or -1 for an unknown type.
inline int tagSlot(uint32_t tagType)
{
    switch (tagType) {
    case TAG_SURFACE: return 0;
    case TAG_PART: return 1;
    case TAG_COLOR: return 2;
    default: return -1;
    }
}

inline size_t kindIndex(Kind kind) { return static_cast<size_t>(kind); }

// Elements grouped by a key, as one list: the elements of key k are
// members[start[k]] to members[start[k + 1] - 1], in ascending order.
struct Grouping {
    bool built = false;
    std::vector<uint32_t> start;
    std::vector<uint32_t> members;

    std::span<const uint32_t> group(size_t key) const
    {
        if (key + 1 >= start.size()) return {};
        return {members.data() + start[key], members.data() + start[key + 1]};
    }
};

struct Mesh::Impl {
    // Points.
    std::vector<std::array<float, 3>> positions;
    std::vector<uint32_t> pointLayers;
    std::vector<uint8_t> pointSelected;

    // Polygons: the vertices of polygon p are vertices[vertexStart[p]] to
    // vertices[vertexStart[p + 1] - 1].
    std::vector<uint32_t> vertexStart{0};
    std::vector<uint32_t> vertices;
    std::vector<PolygonType> polygonTypes;
    std::vector<uint32_t> polygonLayers;
    std::array<std::vector<uint32_t>, 3> tags;  // interned name by tagSlot, noTag for none
    std::vector<uint8_t> polygonSelected;

    // Interned tag texts; a deque keeps each string where it is.
    std::deque<std::string> names;
    base::StringMap<uint32_t> nameIds;

    // Edges, derived from every polygon when edgesDerived. Each edge is filed
    // under the smaller of its two points: bucket p holds, from
    // bucketStart[p] to bucketEnd[p], the larger points and edge numbers of
    // the edges whose smaller point is p.
    bool edgesDerived = false;
    std::vector<std::pair<uint32_t, uint32_t>> edges;  // the points as first met
    std::vector<uint32_t> edgeLayer;                   // layer of the polygon that first made the edge
    std::vector<uint8_t> edgeSelected;
    std::vector<uint32_t> bucketStart, bucketEnd;
    std::vector<uint32_t> bucketOther, bucketEdge;
    std::optional<uint32_t> edgeBetween(uint32_t a, uint32_t b) const;

    std::vector<uint32_t> foreground{0};
    std::vector<uint8_t> isForeground{1};  // by layer number

    // The layer of the elements removed by an edit session until compact().
    static constexpr uint32_t removedLayer = UINT32_MAX - 1;
    std::array<size_t, 3> removedCount{};  // elements in it, by kind
    // Changed whenever an array a scan reads may have moved or a vertex list
    // changed, so that a scan whose callback edits the mesh reads it anew.
    uint64_t storageVersion = 0;
    // Changed by every change of the geometry (points, polygons, their tags
    // and types) made after the mesh was built through the host.
    uint64_t geometryVersion = 0;

    // Per kind: the layer every element is in when they are all in one
    // (mixedLayers otherwise), so that a scan reads no layer then.
    static constexpr uint32_t mixedLayers = UINT32_MAX;
    std::array<uint32_t, 3> soleLayer{0, 0, 0};
    void noteLayer(Kind kind, uint32_t layer)
    {
        uint32_t &sole = soleLayer[kindIndex(kind)];
        if (count(kind) == 1)
            sole = layer;
        else if (sole != layer)
            sole = mixedLayers;
    }
    uint32_t scanLayerOf(Kind kind, uint32_t index) const
    {
        uint32_t sole = soleLayer[kindIndex(kind)];
        return sole != mixedLayers ? sole : layerOf(kind, index);
    }

    // Per kind: selected in all layers, selected in the foreground, elements in the foreground.
    std::array<size_t, 3> selectedAll{};
    std::array<size_t, 3> selectedForeground{};
    std::array<size_t, 3> foregroundCount{};

    // Polygons by interned name, per tag slot; the group after the last
    // name holds the polygons without that tag.
    std::array<Grouping, 3> byName;

    size_t polygonCount() const { return polygonTypes.size(); }
    std::span<const uint32_t> polygonVertices(uint32_t polygon) const
    {
        return {vertices.data() + vertexStart[polygon], vertices.data() + vertexStart[polygon + 1]};
    }

    uint32_t intern(std::string_view name);
    bool layerInForeground(uint32_t layer) const { return layer < isForeground.size() && isForeground[layer] != 0; }
    // True when every element of the kind is in the foreground, so that
    // no layer needs looking at.
    bool allInForeground(Kind kind) const { return foregroundCount[kindIndex(kind)] == count(kind); }
    void deriveEdges();
    size_t count(Kind kind) const
    {
        switch (kind) {
        case Kind::Point: return positions.size();
        case Kind::Polygon: return polygonCount();
        case Kind::Edge: break;
        }
        return edges.size();
    }
    uint32_t layerOf(Kind kind, uint32_t index) const
    {
        switch (kind) {
        case Kind::Point: return pointLayers[index];
        case Kind::Polygon: return polygonLayers[index];
        case Kind::Edge: break;
        }
        return edgeLayer[index];
    }
    bool inForeground(Kind kind, uint32_t index) const { return layerInForeground(layerOf(kind, index)); }
    std::vector<uint8_t> &flags(Kind kind)
    {
        switch (kind) {
        case Kind::Point: return pointSelected;
        case Kind::Polygon: return polygonSelected;
        case Kind::Edge: break;
        }
        return edgeSelected;
    }
    const std::vector<uint8_t> &flags(Kind kind) const { return const_cast<Impl *>(this)->flags(kind); }
    void select(Kind kind, uint32_t index, bool selected);
    // Selects every polygon of the list that is in the foreground.
    void selectForegroundPolygons(std::span<const uint32_t> polygons);
    // Deselects every element of the kind in the foreground.
    void clearForeground(Kind kind);
    // Applies the changes of an edit session: wanted[i] is 0 for no change,
    // changeDeselect or changeSelect, for the elements from first to last;
    // the entries are set back to 0 on the way.
    void applyChanges(Kind kind, uint8_t *wanted, size_t first, size_t last);
    void recount();
    void invalidateDerived();
    // The edits an edit session makes, each keeping the counts up to date.
    uint32_t appendPoint(const std::array<float, 3> &position, uint32_t layer);
    uint32_t appendPolygon(std::span<const uint32_t> points, PolygonType type, const std::array<uint32_t, 3> &tagNames,
                           uint32_t layer);
    void movePoint(uint32_t point, const std::array<float, 3> &position);
    void setTag(uint32_t polygon, int slot, uint32_t name);
    void setType(uint32_t polygon, PolygonType type);
    void replaceVertices(uint32_t polygon, std::span<const uint32_t> points);
    void remove(Kind kind, uint32_t index);  // to removedLayer, deselected
    bool removed(Kind kind, uint32_t index) const { return layerOf(kind, index) == removedLayer; }
    // Drops the removed elements, renumbering those after them; false when there were none.
    bool compact();
    const Grouping &polygonsByName(int slot);
    std::span<const uint32_t> polygonsWithout(int slot) { return polygonsByName(slot).group(names.size()); }
    // Selects every polygon of the type that is in the foreground.
    void selectForegroundPolygonsOfType(PolygonType type);
};

constexpr uint8_t changeDeselect = 1;
constexpr uint8_t changeSelect = 2;

}  // namespace sim

// The inside of sim::Mesh, shared by the mesh and the host that serves it.
//
// Points and polygons are kept in flat arrays with a byte of selection per
// element; the selected counts (in all layers and in the foreground) are
// kept up to date as selections change, so that counting costs nothing.
// Tag texts are interned once per distinct name. Edges, and the indices
// from tag name and polygon type to polygons, are derived on first use and
// derived anew when polygons are added (appending polygons keeps the numbers
// and selection of the edges already there).
#pragma once

#include <array>
#include <deque>
#include <optional>
#include <utility>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/sim.h"

namespace sim {

constexpr uint32_t kNoName = UINT32_MAX;  // a polygon without that tag

// Index of a tag type in the per-polygon tag array, or -1 for an unknown type.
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

struct Mesh::Impl {
    struct Polygon {
        std::vector<uint32_t> vertices;
        std::array<uint32_t, 3> tags{kNoName, kNoName, kNoName};  // interned names by tagSlot
        uint32_t layer = 0;
        PolygonType type = PolygonType::Face;
    };

    // Polygons of one tag slot by interned name, and those without the tag.
    struct TagIndex {
        bool built = false;
        std::vector<std::vector<uint32_t>> byName;
        std::vector<uint32_t> without;
    };

    std::vector<Point> points;
    std::vector<uint8_t> pointSelected;
    std::vector<Polygon> polygons;
    std::vector<uint8_t> polygonSelected;

    // Interned tag texts; a deque keeps each string where it is.
    std::deque<std::string> names;
    std::unordered_map<std::string, uint32_t> nameIds;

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

    // Per kind: selected in all layers, selected in the foreground, elements in the foreground.
    std::array<size_t, 3> selectedAll{};
    std::array<size_t, 3> selectedForeground{};
    std::array<size_t, 3> foregroundCount{};

    std::array<TagIndex, 3> tagIndex;
    bool typeIndexBuilt = false;
    std::array<std::vector<uint32_t>, 3> byType;

    uint32_t intern(const std::string &name);
    bool layerInForeground(uint32_t layer) const
    {
        return layer < isForeground.size() && isForeground[layer] != 0;
    }
    void deriveEdges();
    size_t count(Kind kind) const;
    uint32_t layerOf(Kind kind, uint32_t index) const;
    bool inForeground(Kind kind, uint32_t index) const { return layerInForeground(layerOf(kind, index)); }
    std::vector<uint8_t> &flags(Kind kind);
    const std::vector<uint8_t> &flags(Kind kind) const;
    void select(Kind kind, uint32_t index, bool selected);
    void recount();
    const TagIndex &tagIndexFor(int slot);
    const std::vector<uint32_t> &polygonsOfType(PolygonType type);
};

}  // namespace sim

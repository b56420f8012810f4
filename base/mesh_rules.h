// What makes a mesh valid, checked in this one place for the mesh files, the
// simulated host and the program: every vertex of a polygon names a point of
// the mesh, every layer index a layer, and where the mesh keeps points in
// layers a polygon's points are of its own layer; every tag names a text; a
// selected point or polygon is one of the mesh, a selected edge the two ends
// of an edge of some polygon.
//
// A check gives the first rule a mesh breaks as a MeshFault: what is wrong
// and which element is wrong, by its index. The caller says where that
// element stands in its own terms (a JSON member, a line, an array index)
// and puts describe()'s words after it.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/polygon_edges.h"

namespace base {

enum class MeshRule : uint8_t {
    PointLayer,       // point `element` is in layer `named`, past the `count` layers
    PolygonLayer,     // polygon `element` is in layer `named`, past the `count` layers
    VertexPoint,      // vertex `part` of polygon `element` names point `named`, past the `count` points
    VertexLayer,      // vertex `part` of polygon `element` names point `named` of layer `pointLayer`,
                      // but the polygon is in layer `polygonLayer`
    Tag,              // tag `part` (0 surface, 1 part, 2 colour) of polygon `element` names text `named`,
                      // past the `count` texts
    SelectedPoint,    // entry `element` of the selected points names point `named`, past the `count` points
    SelectedPolygon,  // entry `element` of the selected polygons names polygon `named`, past the `count` polygons
    SelectedEdgeEnd,  // end `part` (0 or 1) of entry `element` of the selected edges names point `named`,
                      // past the `count` points
    SelectedEdge,     // entry `element` of the selected edges, points `ends`, is no edge of any polygon
};

struct MeshFault {
    MeshRule rule = MeshRule::VertexPoint;
    uint64_t element = 0;
    uint32_t part = 0;
    uint64_t named = 0;
    uint64_t count = 0;
    uint32_t pointLayer = 0, polygonLayer = 0;
    std::pair<uint32_t, uint32_t> ends{};

    static MeshFault of(MeshRule rule, uint64_t element, uint32_t part = 0, uint64_t named = 0, uint64_t count = 0)
    {
        MeshFault fault;
        fault.rule = rule;
        fault.element = element;
        fault.part = part;
        fault.named = named;
        fault.count = count;
        return fault;
    }

    friend bool operator==(const MeshFault &, const MeshFault &) = default;
};

// What is wrong, without where: "point index 9 is out of range (the mesh has
// 4 points)", "points 1 and 3 are not the two ends of an edge of any polygon".
inline std::string describe(const MeshFault &fault)
{
    auto outOfRange = [&](const char *what) {
        return std::string(what) + " index " + std::to_string(fault.named) + " is out of range (the mesh has " +
               std::to_string(fault.count) + " " + what + "s)";
    };
    switch (fault.rule) {
    case MeshRule::PointLayer:
    case MeshRule::PolygonLayer: return outOfRange("layer");
    case MeshRule::VertexPoint:
    case MeshRule::SelectedPoint:
    case MeshRule::SelectedEdgeEnd: return outOfRange("point");
    case MeshRule::SelectedPolygon: return outOfRange("polygon");
    case MeshRule::Tag: return outOfRange("text");
    case MeshRule::VertexLayer:
        return "point " + std::to_string(fault.named) + " is in layer " + std::to_string(fault.pointLayer) +
               " but the polygon is in layer " + std::to_string(fault.polygonLayer);
    case MeshRule::SelectedEdge:
        return "points " + std::to_string(fault.ends.first) + " and " + std::to_string(fault.ends.second) +
               " are not the two ends of an edge of any polygon";
    }
    return "the mesh is not valid";
}

// A mesh's polygons as the checks read them: how many there are, and each
// one's vertices and layer (read only when the check is given layers).
template <class Polygons>
concept PolygonList = requires(const Polygons &polygons, size_t p) {
    {
        polygons.count()
    } -> std::convertible_to<size_t>;
    {
        polygons.vertices(p)
    } -> std::convertible_to<std::span<const uint32_t>>;
    {
        polygons.layer(p)
    } -> std::convertible_to<uint32_t>;
};

// The layers a mesh keeps its points in. The host's own mesh has none to
// check: its polygons may use the points of any layer.
struct PointLayers {
    size_t layers = 1;                   // how many the mesh has
    std::span<const uint32_t> ofPoints;  // the layer of each point; empty: all in layer 0
};

// The points' layers: each one of the layers.
inline std::optional<MeshFault> firstPointLayerFault(const PointLayers &layers)
{
    for (size_t i = 0; i < layers.ofPoints.size(); ++i)
        if (layers.ofPoints[i] >= layers.layers)
            return MeshFault::of(MeshRule::PointLayer, i, 0, layers.ofPoints[i], layers.layers);
    return std::nullopt;
}

// Polygon by polygon: its layer one of the layers, then vertex by vertex a
// point of the mesh and, with layers, of the polygon's layer.
template <PolygonList Polygons>
std::optional<MeshFault> firstPolygonFault(const Polygons &polygons, size_t points,
                                           const std::optional<PointLayers> &layers = std::nullopt)
{
    const size_t count = polygons.count();
    for (size_t p = 0; p < count; ++p) {
        const uint32_t layer = layers ? polygons.layer(p) : 0;
        if (layers && layer >= layers->layers)
            return MeshFault::of(MeshRule::PolygonLayer, p, 0, layer, layers->layers);
        std::span<const uint32_t> vertices = polygons.vertices(p);
        for (size_t v = 0; v < vertices.size(); ++v) {
            const uint32_t point = vertices[v];
            MeshFault fault = MeshFault::of(MeshRule::VertexPoint, p, static_cast<uint32_t>(v), point, points);
            if (point >= points) return fault;
            if (!layers) continue;
            const uint32_t pointLayer = layers->ofPoints.empty() ? 0 : layers->ofPoints[point];
            if (pointLayer == layer) continue;
            fault.rule = MeshRule::VertexLayer;
            fault.pointLayer = pointLayer;
            fault.polygonLayer = layer;
            return fault;
        }
    }
    return std::nullopt;
}

// The texts the polygons' tags name: tag(polygon, slot) for slots 0 to 2
// (surface, part, colour), none for a polygon without that tag.
template <class Tag>
std::optional<MeshFault> firstTagFault(size_t polygons, size_t texts, uint32_t none, Tag &&tag)
{
    for (size_t p = 0; p < polygons; ++p) {
        for (uint32_t slot = 0; slot < 3; ++slot) {
            const uint32_t text = tag(p, slot);
            if (text != none && text >= texts) return MeshFault::of(MeshRule::Tag, p, slot, text, texts);
        }
    }
    return std::nullopt;
}

// A selection as lists of what is selected, in the order the caller keeps
// them; edges by their two points, in either order.
struct SelectionLists {
    std::span<const uint32_t> points;
    std::span<const uint32_t> polygons;
    std::span<const std::pair<uint32_t, uint32_t>> edges;
};

namespace detail {

// The entries of edges that no polygon has, in a bitmap by entry. The
// polygons' edges are looked for among the wanted ones only when their
// smaller point is the smaller point of a wanted edge, which a bit per point
// tells, so that a few selected edges cost one pass over the polygons' edges
// with a bit test each.
template <PolygonList Polygons>
std::optional<size_t> firstMissingEdge(const Polygons &polygons, std::span<const std::pair<uint32_t, uint32_t>> edges)
{
    if (edges.empty()) return std::nullopt;
    auto key = [](uint32_t a, uint32_t b) { return (uint64_t{std::min(a, b)} << 32) | std::max(a, b); };
    std::vector<uint64_t> wanted;
    wanted.reserve(edges.size());
    uint32_t highest = 0;
    for (auto [a, b] : edges) {
        wanted.push_back(key(a, b));
        highest = std::max(highest, std::min(a, b));
    }
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    std::vector<uint64_t> lowEnds((static_cast<size_t>(highest) >> 6) + 1);
    for (uint64_t w : wanted) lowEnds[w >> 38] |= uint64_t{1} << ((w >> 32) & 63);
    std::vector<bool> found(wanted.size());
    size_t left = wanted.size();
    auto mark = [&](uint32_t a, uint32_t b) {
        const uint32_t low = std::min(a, b);
        if (low > highest || !(lowEnds[low >> 6] >> (low & 63) & 1)) return;
        auto at = std::lower_bound(wanted.begin(), wanted.end(), key(a, b));
        if (at == wanted.end() || *at != key(a, b)) return;
        const size_t index = static_cast<size_t>(at - wanted.begin());
        left -= !found[index];
        found[index] = true;
    };
    const size_t count = polygons.count();
    for (size_t p = 0; p < count && left > 0; ++p) forEachPolygonEdge(polygons.vertices(p), mark);
    if (left == 0) return std::nullopt;
    for (size_t i = 0; i < edges.size(); ++i) {
        auto at = std::lower_bound(wanted.begin(), wanted.end(), key(edges[i].first, edges[i].second));
        if (!found[static_cast<size_t>(at - wanted.begin())]) return i;
    }
    return std::nullopt;
}

}  // namespace detail

// The selection: its points and polygons of the mesh, then its edges' ends
// points of the mesh, then each edge one that a polygon has.
template <PolygonList Polygons>
std::optional<MeshFault> firstSelectionFault(const Polygons &polygons, size_t points, const SelectionLists &selection)
{
    for (size_t i = 0; i < selection.points.size(); ++i)
        if (selection.points[i] >= points)
            return MeshFault::of(MeshRule::SelectedPoint, i, 0, selection.points[i], points);
    const size_t polygonCount = polygons.count();
    for (size_t i = 0; i < selection.polygons.size(); ++i)
        if (selection.polygons[i] >= polygonCount)
            return MeshFault::of(MeshRule::SelectedPolygon, i, 0, selection.polygons[i], polygonCount);
    for (size_t i = 0; i < selection.edges.size(); ++i) {
        auto [a, b] = selection.edges[i];
        if (a >= points || b >= points)
            return MeshFault::of(MeshRule::SelectedEdgeEnd, i, a >= points ? 0 : 1, a >= points ? a : b, points);
    }
    if (std::optional<size_t> missing = detail::firstMissingEdge(polygons, selection.edges)) {
        MeshFault fault = MeshFault::of(MeshRule::SelectedEdge, *missing);
        fault.ends = selection.edges[*missing];
        return fault;
    }
    return std::nullopt;
}

}  // namespace base

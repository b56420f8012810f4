#include "cli/running/mesh_bridge.h"

#include <algorithm>
#include <stdexcept>

#include "cli/failures.h"

namespace cli {
namespace {

sim::PolygonType simType(uint32_t type)
{
    if (type == meshio::faceType) return sim::PolygonType::Face;
    if (type == meshio::patchType) return sim::PolygonType::Patch;
    return sim::PolygonType::Other;
}

std::string edgeText(std::pair<uint32_t, uint32_t> edge)
{
    return std::to_string(edge.first) + "-" + std::to_string(edge.second);
}

size_t elementCount(const sim::Mesh &mesh, sim::Kind kind)
{
    return kind == sim::Kind::Point ? mesh.pointCount() : mesh.polygonCount();
}

// "--select-points: point 12 does not exist (the mesh has 8 points)".
[[noreturn]] void refuseMissing(const std::string &option, sim::Kind kind, size_t index, size_t count)
{
    const char *noun = kind == sim::Kind::Point ? "point" : "polygon";
    throw UsageError(option + ": " + noun + ' ' + std::to_string(index) + " does not exist (the mesh has " +
                     std::to_string(count) + ' ' + noun + (count == 1 ? ")" : "s)"));
}

}  // namespace

namespace {

// The polygons' per-polygon records as the host's arrays, one pass. The
// vertex list is the file's own when its polygons' lists follow one
// another in polygon order (as every reader leaves them), else one made
// in that order.
template <class Vertices>
void takePolygons(sim::MeshArrays &a, const meshio::Mesh &mesh, Vertices &&vertices)
{
    const size_t polygons = mesh.polygons.size();
    a.vertexStart.resize(polygons == 0 ? 0 : polygons + 1);
    a.types.resize(polygons);
    a.polygonLayers.resize(polygons);
    for (auto &tag : a.tags) tag.resize(polygons);
    bool inOrder = true;
    uint64_t next = 0;
    for (size_t p = 0; p < polygons; ++p) {
        const meshio::Polygon &polygon = mesh.polygons[p];
        inOrder = inOrder && polygon.firstVertex == next;
        next += polygon.vertexCount;
        a.types[p] = simType(polygon.type);
        a.polygonLayers[p] = polygon.layer;
        a.tags[0][p] = polygon.surface;  // meshio::noName is sim::noTag
        a.tags[1][p] = polygon.part;
        a.tags[2][p] = polygon.color;
    }
    if (next > UINT32_MAX) throw std::length_error("too many vertices");
    inOrder = inOrder && next == mesh.vertices.size();
    if (inOrder) {
        a.vertices = std::forward<Vertices>(vertices);
    } else {
        a.vertices.clear();
        a.vertices.reserve(next);
        for (const meshio::Polygon &polygon : mesh.polygons) {
            if (uint64_t(polygon.firstVertex) + polygon.vertexCount > mesh.vertices.size())
                throw std::invalid_argument("a polygon's vertices lie past the end of the vertex list");
            auto list = mesh.verticesOf(polygon);
            a.vertices.insert(a.vertices.end(), list.begin(), list.end());
        }
    }
    uint32_t start = 0;
    for (size_t p = 0; p < polygons; ++p) {
        a.vertexStart[p] = start;
        start += mesh.polygons[p].vertexCount;
    }
    if (polygons > 0) a.vertexStart[polygons] = start;
}

// Point layers for every point, 0 for those the file gives none.
void fitPointLayers(std::vector<uint32_t> &layers, size_t points) { layers.resize(points, 0); }

sim::Mesh withSelection(sim::MeshArrays arrays, const meshio::Mesh &mesh, const std::vector<uint32_t> &foregroundLayers,
                        const std::string &source)
{
    static_assert(meshio::noName == sim::noTag, "a polygon without a tag is told the same way on both sides");
    const std::string stored = source + ": stored selection";
    sim::Mesh out(std::move(arrays));
    out.setForegroundLayers(foregroundLayers);
    replaceSelection(out, sim::Kind::Point, mesh.selection.points, stored);
    replaceSelection(out, sim::Kind::Polygon, mesh.selection.polygons, stored);
    replaceEdgeSelection(out, mesh.selection.edges, stored);
    return out;
}

}  // namespace

sim::Mesh toSimMesh(const meshio::Mesh &mesh, const std::vector<uint32_t> &foregroundLayers, const std::string &source)
{
    sim::MeshArrays a;
    a.positions = mesh.points;
    a.pointLayers = mesh.pointLayers;
    fitPointLayers(a.pointLayers, a.positions.size());
    a.names = mesh.names;
    takePolygons(a, mesh, mesh.vertices);
    return withSelection(std::move(a), mesh, foregroundLayers, source);
}

sim::Mesh toSimMesh(meshio::Mesh &&mesh, const std::vector<uint32_t> &foregroundLayers, const std::string &source)
{
    sim::MeshArrays a;
    a.positions = std::move(mesh.points);
    a.pointLayers = std::move(mesh.pointLayers);
    fitPointLayers(a.pointLayers, a.positions.size());
    a.names = std::move(mesh.names);
    takePolygons(a, mesh, std::move(mesh.vertices));
    mesh.polygons = {};
    return withSelection(std::move(a), mesh, foregroundLayers, source);
}

void replaceSelection(sim::Mesh &mesh, sim::Kind kind, const std::vector<uint32_t> &indices, const std::string &option)
{
    const size_t count = elementCount(mesh, kind);
    for (uint32_t index : indices)
        if (index >= count) refuseMissing(option, kind, index, count);
    mesh.clearSelection(kind);
    for (uint32_t index : indices) mesh.setSelected(kind, index, true);
}

void replaceSelection(sim::Mesh &mesh, sim::Kind kind, const IndexList &list, const std::string &option)
{
    const size_t count = elementCount(mesh, kind);
    for (auto [first, last] : list.ranges)
        if (last >= count) refuseMissing(option, kind, std::max<size_t>(first, count), count);
    mesh.clearSelection(kind);
    for (auto [first, last] : list.ranges)
        for (uint64_t i = first; i <= last; ++i) mesh.setSelected(kind, static_cast<uint32_t>(i), true);
}

void replaceEdgeSelection(sim::Mesh &mesh, const std::vector<std::pair<uint32_t, uint32_t>> &edges,
                          const std::string &option)
{
    std::vector<uint32_t> indices;
    indices.reserve(edges.size());
    for (auto edge : edges) {
        std::optional<uint32_t> index = mesh.findEdge(edge.first, edge.second);
        if (!index) throw UsageError(option + ": no polygon has the edge " + edgeText(edge));
        indices.push_back(*index);
    }
    mesh.clearSelection(sim::Kind::Edge);
    for (uint32_t index : indices) mesh.setSelected(sim::Kind::Edge, index, true);
}

meshio::Selection selectionOf(const sim::Mesh &mesh)
{
    meshio::Selection selection;
    selection.points = mesh.selected(sim::Kind::Point);
    selection.polygons = mesh.selected(sim::Kind::Polygon);
    for (uint32_t edge : mesh.selected(sim::Kind::Edge)) {
        auto [a, b] = mesh.edgePoints(edge);
        selection.edges.emplace_back(std::min(a, b), std::max(a, b));
    }
    std::sort(selection.edges.begin(), selection.edges.end());
    return selection;
}

}  // namespace cli

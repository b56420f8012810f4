#include "cli/mesh_bridge.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "cli/arguments.h"

namespace cli {
namespace {

sim::PolygonType simType(meshio::PolygonType type)
{
    switch (type) {
    case meshio::PolygonType::Face: return sim::PolygonType::Face;
    case meshio::PolygonType::Patch: return sim::PolygonType::Patch;
    case meshio::PolygonType::Other: break;
    }
    return sim::PolygonType::Other;
}

std::string edgeText(std::pair<uint32_t, uint32_t> edge)
{
    return std::to_string(edge.first) + "-" + std::to_string(edge.second);
}

}  // namespace

uint32_t layerIndexByNumber(const meshio::Mesh &mesh, uint32_t number, std::string_view option)
{
    for (size_t i = 0; i < mesh.layers.size(); ++i)
        if (mesh.layers[i].number == number) return static_cast<uint32_t>(i);
    std::string numbers;
    for (const meshio::Layer &layer : mesh.layers)
        numbers += (numbers.empty() ? "" : ", ") + std::to_string(layer.number);
    throw UsageError(std::string(option) + ": the mesh has no layer " + std::to_string(number) + " (its layers: " + numbers + ")");
}

namespace {

// Tag texts interned as the polygons are read: a polygon mostly has the
// same text as the one before it, which is checked first.
class NameTable {
public:
    explicit NameTable(std::vector<std::string> &names) : names_(names) {}
    uint32_t id(const std::optional<std::string> &text, size_t slot)
    {
        if (!text) return sim::kNoTag;
        Last &last = last_[slot];
        if (last.id != sim::kNoTag && names_[last.id] == *text) return last.id;
        auto [found, added] = ids_.try_emplace(*text, static_cast<uint32_t>(names_.size()));
        if (added) names_.push_back(*text);
        last.id = found->second;
        return last.id;
    }

private:
    struct Last {
        uint32_t id = sim::kNoTag;
    };
    std::vector<std::string> &names_;
    std::unordered_map<std::string, uint32_t> ids_;
    Last last_[3];
};

// The file's mesh as the host's flat arrays, one pass over the polygons.
sim::MeshArrays meshArrays(const meshio::Mesh &mesh)
{
    sim::MeshArrays a;
    a.positions = mesh.points;
    a.pointLayers.assign(mesh.points.size(), 0);
    std::copy_n(mesh.pointLayers.begin(), std::min(mesh.pointLayers.size(), mesh.points.size()), a.pointLayers.begin());
    const size_t polygons = mesh.polygons.size();
    size_t vertices = 0;
    for (const meshio::Polygon &polygon : mesh.polygons) vertices += polygon.vertices.size();
    a.vertexStart.reserve(polygons + 1);
    a.vertices.reserve(vertices);
    a.types.reserve(polygons);
    a.polygonLayers.reserve(polygons);
    for (auto &tag : a.tags) tag.reserve(polygons);
    NameTable names(a.names);
    a.vertexStart.push_back(0);
    for (const meshio::Polygon &polygon : mesh.polygons) {
        a.vertices.insert(a.vertices.end(), polygon.vertices.begin(), polygon.vertices.end());
        a.vertexStart.push_back(static_cast<uint32_t>(a.vertices.size()));
        a.types.push_back(simType(polygon.type));
        a.polygonLayers.push_back(polygon.layer);
        a.tags[0].push_back(names.id(polygon.surface, 0));
        a.tags[1].push_back(names.id(polygon.part, 1));
        a.tags[2].push_back(names.id(polygon.color, 2));
    }
    if (polygons == 0) a.vertexStart.clear();
    return a;
}

}  // namespace

sim::Mesh toSimMesh(const meshio::Mesh &mesh, const std::vector<uint32_t> &foregroundLayers,
                    const std::string &source)
{
    const std::string stored = source + ": stored selection";
    sim::Mesh out(meshArrays(mesh));
    out.setForegroundLayers(foregroundLayers);
    replaceSelection(out, sim::Kind::Point, mesh.selection.points, stored);
    replaceSelection(out, sim::Kind::Polygon, mesh.selection.polygons, stored);
    replaceEdgeSelection(out, mesh.selection.edges, stored);
    return out;
}

void replaceSelection(sim::Mesh &mesh, sim::Kind kind, const std::vector<uint32_t> &indices, const std::string &option)
{
    bool points = kind == sim::Kind::Point;
    size_t count = points ? mesh.pointCount() : mesh.polygonCount();
    for (uint32_t index : indices) {
        if (index >= count)
            throw UsageError(option + ": " + (points ? "point " : "polygon ") + std::to_string(index) +
                             " does not exist (the mesh has " + std::to_string(count) +
                             (points ? " point" : " polygon") + (count == 1 ? ")" : "s)"));
    }
    mesh.clearSelection(kind);
    for (uint32_t index : indices) mesh.setSelected(kind, index, true);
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

#include "cli/mesh_bridge.h"

#include <algorithm>

#include "cli/arguments.h"

namespace cli {
namespace {

sim::PolygonType simType(uint32_t type)
{
    if (type == meshio::faceType) return sim::PolygonType::Face;
    if (type == meshio::patchType) return sim::PolygonType::Patch;
    return sim::PolygonType::Other;
}

std::optional<std::string> textOf(const meshio::Mesh &mesh, meshio::NameId name)
{
    std::optional<std::string_view> text = mesh.text(name);
    if (!text) return std::nullopt;
    return std::string(*text);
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

sim::Mesh toSimMesh(const meshio::Mesh &mesh, const std::vector<uint32_t> &foregroundLayers,
                    const std::string &source)
{
    const std::string stored = source + ": stored selection";
    sim::Mesh out;
    out.reserve(mesh.points.size(), mesh.polygons.size());
    for (size_t i = 0; i < mesh.points.size(); ++i) {
        const auto &p = mesh.points[i];
        uint32_t layer = i < mesh.pointLayers.size() ? mesh.pointLayers[i] : 0;
        out.addPoint(p[0], p[1], p[2], false, layer);
    }
    for (const meshio::Polygon &polygon : mesh.polygons) {
        sim::PolygonSpec spec;
        auto vertices = mesh.verticesOf(polygon);
        spec.vertices.assign(vertices.begin(), vertices.end());
        spec.type = simType(polygon.type);
        spec.surface = textOf(mesh, polygon.surface);
        spec.part = textOf(mesh, polygon.part);
        spec.color = textOf(mesh, polygon.color);
        spec.layer = polygon.layer;
        out.addPolygon(std::move(spec));
    }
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

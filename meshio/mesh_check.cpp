#include "meshio/mesh_check.h"

#include "base/polygon_edges.h"

#include <algorithm>

namespace meshio::detail {

bool isOtherTypeCode(uint32_t code)
{
    if (code == faceType || code == patchType) {
        return false;
    }
    for (int shift = 24; shift >= 0; shift -= 8) {
        uint32_t c = (code >> shift) & 0xFF;
        if (c < 0x20 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

std::optional<size_t> firstMissingEdge(const Mesh &mesh, const std::vector<std::pair<uint32_t, uint32_t>> &edges)
{
    if (edges.empty()) {
        return std::nullopt;
    }
    auto key = [](uint32_t a, uint32_t b) { return (uint64_t{std::min(a, b)} << 32) | std::max(a, b); };
    std::vector<uint64_t> wanted;
    wanted.reserve(edges.size());
    for (auto [a, b] : edges) {
        wanted.push_back(key(a, b));
    }
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    std::vector<bool> found(wanted.size());
    auto mark = [&](uint32_t a, uint32_t b) {
        auto at = std::lower_bound(wanted.begin(), wanted.end(), key(a, b));
        if (at != wanted.end() && *at == key(a, b)) {
            found[size_t(at - wanted.begin())] = true;
        }
    };
    for (const Polygon &polygon : mesh.polygons) {
        base::forEachPolygonEdge(mesh.verticesOf(polygon), mark);
    }
    for (size_t i = 0; i < edges.size(); ++i) {
        auto at = std::lower_bound(wanted.begin(), wanted.end(), key(edges[i].first, edges[i].second));
        if (!found[size_t(at - wanted.begin())]) {
            return i;
        }
    }
    return std::nullopt;
}

namespace {

std::string layerProblem(const Mesh &mesh)
{
    if (mesh.layers.empty()) {
        return "the mesh has no layer";
    }
    if (!mesh.pointLayers.empty() && mesh.pointLayers.size() != mesh.points.size()) {
        return "the mesh has " + std::to_string(mesh.points.size()) + " points but " +
               std::to_string(mesh.pointLayers.size()) + " point layers";
    }
    for (size_t i = 0; i < mesh.pointLayers.size(); ++i) {
        if (mesh.pointLayers[i] >= mesh.layers.size()) {
            return "point " + std::to_string(i) + " is in layer " + std::to_string(mesh.pointLayers[i]) +
                   " but the mesh has " + std::to_string(mesh.layers.size()) + " layers";
        }
    }
    return {};
}

std::string nameProblem(const Mesh &mesh)
{
    for (size_t i = 0; i < mesh.names.size(); ++i) {
        if (mesh.names[i].find('\0') != std::string::npos) {
            return "name " + std::to_string(i) + " holds a NUL byte, which ends a name in the host";
        }
    }
    return {};
}

std::string polygonProblem(const Mesh &mesh, size_t index)
{
    const Polygon &polygon = mesh.polygons[index];
    const std::string name = "polygon " + std::to_string(index);
    if (polygon.vertexCount == 0) {
        return name + " has no vertices";
    }
    if (uint64_t(polygon.firstVertex) + polygon.vertexCount > mesh.vertices.size()) {
        return name + "'s vertices run past the end of the vertex list";
    }
    if (polygon.layer >= mesh.layers.size()) {
        return name + " is in layer " + std::to_string(polygon.layer) + " but the mesh has " +
               std::to_string(mesh.layers.size()) + " layers";
    }
    if (polygon.type != faceType && polygon.type != patchType && !isOtherTypeCode(polygon.type)) {
        return name + " has the type code '" + typeText(polygon.type) +
               "', which is not four printable ASCII characters";
    }
    for (NameId tag : {polygon.surface, polygon.part, polygon.color}) {
        if (tag != noName && tag >= mesh.names.size()) {
            return name + " names text " + std::to_string(tag) + " but the mesh has " +
                   std::to_string(mesh.names.size()) + " names";
        }
    }
    for (uint32_t v : mesh.verticesOf(polygon)) {
        if (v >= mesh.points.size()) {
            return name + " names point " + std::to_string(v) + " but the mesh has " +
                   std::to_string(mesh.points.size()) + " points";
        }
        uint32_t pointLayer = mesh.pointLayers.empty() ? 0 : mesh.pointLayers[v];
        if (pointLayer != polygon.layer) {
            return name + " is in layer " + std::to_string(polygon.layer) + " but names point " + std::to_string(v) +
                   " of layer " + std::to_string(pointLayer);
        }
    }
    return {};
}

template <typename T>
bool strictlyAscending(const std::vector<T> &values)
{
    return std::adjacent_find(values.begin(), values.end(), [](const T &a, const T &b) { return !(a < b); }) ==
           values.end();
}

std::string selectionProblem(const Mesh &mesh)
{
    const Selection &s = mesh.selection;
    if (!strictlyAscending(s.points) || !strictlyAscending(s.polygons) || !strictlyAscending(s.edges)) {
        return "the selection is not in ascending order without repeats";
    }
    if (!s.points.empty() && s.points.back() >= mesh.points.size()) {
        return "the selection names point " + std::to_string(s.points.back()) + " but the mesh has " +
               std::to_string(mesh.points.size()) + " points";
    }
    if (!s.polygons.empty() && s.polygons.back() >= mesh.polygons.size()) {
        return "the selection names polygon " + std::to_string(s.polygons.back()) + " but the mesh has " +
               std::to_string(mesh.polygons.size()) + " polygons";
    }
    for (auto [a, b] : s.edges) {
        if (a >= b) {
            return "the selected edge " + std::to_string(a) + "-" + std::to_string(b) +
                   " does not name its smaller point first";
        }
    }
    if (std::optional<size_t> missing = firstMissingEdge(mesh, s.edges)) {
        auto [a, b] = s.edges[*missing];
        return "the selected edge " + std::to_string(a) + "-" + std::to_string(b) + " is not an edge of any polygon";
    }
    return {};
}

}  // namespace

std::string meshProblem(const Mesh &mesh)
{
    if (std::string problem = layerProblem(mesh); !problem.empty()) {
        return problem;
    }
    if (std::string problem = nameProblem(mesh); !problem.empty()) {
        return problem;
    }
    for (size_t i = 0; i < mesh.polygons.size(); ++i) {
        if (std::string problem = polygonProblem(mesh, i); !problem.empty()) {
            return problem;
        }
    }
    return selectionProblem(mesh);
}

}  // namespace meshio::detail

#include "meshio/mesh_check.h"

#include <algorithm>

namespace meshio::detail {

bool isOtherTypeCode(const std::string &code) {
    if (code.size() != 4 || code == "FACE" || code == "PTCH") {
        return false;
    }
    return std::all_of(code.begin(), code.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

EdgeSet::EdgeSet(const Mesh &mesh) {
    for (const Polygon &polygon : mesh.polygons) {
        const auto &v = polygon.vertices;
        if (v.size() < 2) {
            continue;
        }
        for (size_t i = 0; i + 1 < v.size(); ++i) {
            edges_.insert(key(v[i], v[i + 1]));
        }
        if (v.size() > 2) {
            edges_.insert(key(v.back(), v.front()));
        }
    }
}

bool EdgeSet::contains(uint32_t a, uint32_t b) const {
    return a != b && edges_.count(key(a, b)) != 0;
}

uint64_t EdgeSet::key(uint32_t a, uint32_t b) {
    if (a > b) {
        std::swap(a, b);
    }
    return (uint64_t{a} << 32) | b;
}

namespace {

std::string layerProblem(const Mesh &mesh) {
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

std::string polygonProblem(const Mesh &mesh, size_t index) {
    const Polygon &polygon = mesh.polygons[index];
    const std::string name = "polygon " + std::to_string(index);
    if (polygon.vertices.empty()) {
        return name + " has no vertices";
    }
    if (polygon.layer >= mesh.layers.size()) {
        return name + " is in layer " + std::to_string(polygon.layer) + " but the mesh has " +
               std::to_string(mesh.layers.size()) + " layers";
    }
    if (polygon.type == PolygonType::Other && !isOtherTypeCode(polygon.otherType)) {
        return name + " has the type code '" + polygon.otherType +
               "', which is not four printable ASCII characters other than FACE and PTCH";
    }
    for (uint32_t v : polygon.vertices) {
        if (v >= mesh.points.size()) {
            return name + " names point " + std::to_string(v) + " but the mesh has " +
                   std::to_string(mesh.points.size()) + " points";
        }
        uint32_t pointLayer = mesh.pointLayers.empty() ? 0 : mesh.pointLayers[v];
        if (pointLayer != polygon.layer) {
            return name + " is in layer " + std::to_string(polygon.layer) + " but names point " +
                   std::to_string(v) + " of layer " + std::to_string(pointLayer);
        }
    }
    return {};
}

template <typename T>
bool strictlyAscending(const std::vector<T> &values) {
    return std::adjacent_find(values.begin(), values.end(), [](const T &a, const T &b) { return !(a < b); }) ==
           values.end();
}

std::string selectionProblem(const Mesh &mesh) {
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
    if (!s.edges.empty()) {
        EdgeSet edges(mesh);
        for (auto [a, b] : s.edges) {
            if (a >= b || !edges.contains(a, b)) {
                return "the selected edge " + std::to_string(a) + "-" + std::to_string(b) +
                       " is not an edge of any polygon, smaller point first";
            }
        }
    }
    return {};
}

}  // namespace

std::string meshProblem(const Mesh &mesh) {
    if (std::string problem = layerProblem(mesh); !problem.empty()) {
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

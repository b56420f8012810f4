#include "meshio/mesh_check.h"

#include <algorithm>

namespace meshio::detail {

bool isOtherTypeCode(uint32_t code)
{
    if (code == faceType || code == patchType) return false;
    for (int shift = 24; shift >= 0; shift -= 8) {
        uint32_t c = (code >> shift) & 0xFF;
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

std::optional<base::MeshFault> firstMeshFault(const Mesh &mesh, const base::SelectionLists &selection)
{
    const base::PointLayers layers{mesh.layers.size(), mesh.pointLayers};
    const PolygonsOf polygons{mesh};
    if (auto fault = base::firstPointLayerFault(layers)) return fault;
    if (auto fault = base::firstPolygonFault(polygons, mesh.points.size(), layers)) return fault;
    auto tag = [&](size_t p, uint32_t slot) {
        const Polygon &polygon = mesh.polygons[p];
        return slot == 0 ? polygon.surface : slot == 1 ? polygon.part : polygon.color;
    };
    if (auto fault = base::firstTagFault(mesh.polygons.size(), mesh.names.size(), noName, tag)) return fault;
    return base::firstSelectionFault(polygons, mesh.points.size(), selection);
}

namespace {

// Where a fault of a mesh in memory is: the element by its index.
std::string placeOf(const base::MeshFault &fault)
{
    static const char *const tags[] = {"surface", "part", "colour"};
    const std::string polygon = "polygon " + std::to_string(fault.element);
    switch (fault.rule) {
    case base::MeshRule::PointLayer: return "point " + std::to_string(fault.element);
    case base::MeshRule::PolygonLayer: return polygon;
    case base::MeshRule::VertexPoint:
    case base::MeshRule::VertexLayer: return polygon + ", vertex " + std::to_string(fault.part);
    case base::MeshRule::Tag: return polygon + "'s " + tags[fault.part];
    case base::MeshRule::SelectedPoint:
    case base::MeshRule::SelectedPolygon:
    case base::MeshRule::SelectedEdgeEnd:
    case base::MeshRule::SelectedEdge: break;
    }
    return "the selection";
}

std::string layerProblem(const Mesh &mesh)
{
    if (mesh.layers.empty()) return "the mesh has no layer";
    if (!mesh.pointLayers.empty() && mesh.pointLayers.size() != mesh.points.size()) {
        return "the mesh has " + std::to_string(mesh.points.size()) + " points but " +
               std::to_string(mesh.pointLayers.size()) + " point layers";
    }
    return {};
}

std::string nameProblem(const Mesh &mesh)
{
    for (size_t i = 0; i < mesh.names.size(); ++i)
        if (mesh.names[i].find('\0') != std::string::npos)
            return "name " + std::to_string(i) + " holds a NUL byte, which ends a name in the host";
    return {};
}

std::string polygonProblem(const Mesh &mesh, size_t index)
{
    const Polygon &polygon = mesh.polygons[index];
    const std::string name = "polygon " + std::to_string(index);
    if (polygon.vertexCount == 0) return name + " has no vertices";
    if (static_cast<uint64_t>(polygon.firstVertex) + polygon.vertexCount > mesh.vertices.size())
        return name + "'s vertices run past the end of the vertex list";
    if (polygon.type != faceType && polygon.type != patchType && !isOtherTypeCode(polygon.type)) {
        return name + " has the type code '" + typeText(polygon.type) +
               "', which is not four printable ASCII characters";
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
    if (!strictlyAscending(s.points) || !strictlyAscending(s.polygons) || !strictlyAscending(s.edges))
        return "the selection is not in ascending order without repeats";
    for (auto [a, b] : s.edges) {
        if (a >= b) {
            return "the selected edge " + std::to_string(a) + "-" + std::to_string(b) +
                   " does not name its smaller point first";
        }
    }
    return {};
}

}  // namespace

std::string meshProblem(const Mesh &mesh)
{
    if (std::string problem = layerProblem(mesh); !problem.empty()) return problem;
    if (std::string problem = nameProblem(mesh); !problem.empty()) return problem;
    for (size_t i = 0; i < mesh.polygons.size(); ++i)
        if (std::string problem = polygonProblem(mesh, i); !problem.empty()) return problem;
    if (std::string problem = selectionProblem(mesh); !problem.empty()) return problem;
    const Selection &s = mesh.selection;
    if (std::optional<base::MeshFault> fault = firstMeshFault(mesh, {s.points, s.polygons, s.edges}))
        return placeOf(*fault) + ": " + base::describe(*fault);
    return {};
}

}  // namespace meshio::detail

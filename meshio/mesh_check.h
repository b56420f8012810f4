// Checks shared by the readers and writers of meshio/: what makes a mesh one
// that every format can hold and every reader accepts back. The rules of a
// valid mesh themselves are base/mesh_rules.h's; these add what meshio's
// Mesh must also be (its selection sorted, its polygons' vertex runs inside
// the vertex list, type codes of four printable characters).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/mesh_rules.h"
#include "meshio/mesh.h"

namespace meshio::detail {

// A polygon type code other than FACE and PTCH: four printable ASCII bytes.
bool isOtherTypeCode(uint32_t code);

// A mesh's polygons as base/mesh_rules.h reads them.
struct PolygonsOf {
    const Mesh &mesh;
    size_t count() const { return mesh.polygons.size(); }
    std::span<const uint32_t> vertices(size_t p) const { return mesh.verticesOf(p); }
    uint32_t layer(size_t p) const { return mesh.polygons[p].layer; }
};

// The first rule of a valid mesh that the mesh breaks: its points' layers,
// its polygons' layers, vertices and tags, then the selection given (a
// reader's, in the order of its file). The polygons' vertex runs must lie
// inside the vertex list.
std::optional<base::MeshFault> firstMeshFault(const Mesh &mesh, const base::SelectionLists &selection);

// What is wrong with a mesh's polygons, layers, names or selection, or ""
// when nothing is: indices in range, no polygon without vertices, polygons
// using points of their own layer, no name holding a NUL, the selection
// ascending and naming existing points, polygons and edges.
std::string meshProblem(const Mesh &mesh);

}  // namespace meshio::detail

// Checks shared by the readers and writers of meshio/: what makes a mesh one
// that every format can hold and every reader accepts back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "meshio/mesh.h"

namespace meshio::detail {

// A polygon type code other than FACE and PTCH: four printable ASCII bytes.
bool isOtherTypeCode(uint32_t code);

// The first of the edges (point pairs, either order) that is no edge of the
// mesh's polygons (consecutive vertices, the last back to the first, two
// different points), or nullopt when each one is.
std::optional<size_t> firstMissingEdge(const Mesh &mesh, const std::vector<std::pair<uint32_t, uint32_t>> &edges);

// What is wrong with a mesh's polygons, layers, names or selection, or ""
// when nothing is: indices in range, no polygon without vertices, polygons
// using points of their own layer, no name holding a NUL, the selection
// ascending and naming existing points, polygons and edges.
std::string meshProblem(const Mesh &mesh);

}  // namespace meshio::detail

// The edges a polygon makes, as the host derives them: one for each pair of
// neighbouring vertices, the closing pair (last back to first) included; a
// pair that names one point twice makes none. A polygon of one vertex makes
// none, one of two vertices one. The mesh files, the simulated host and the
// previewer all count and check edges by this one rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace base {

// Calls visit(a, b) for each edge of the vertex list, in order, with the two
// points as the polygon names them; the closing pair comes last.
template <class Visit>
void forEachPolygonEdge(std::span<const uint32_t> vertices, Visit &&visit)
{
    const size_t n = vertices.size();
    if (n < 2) return;
    for (size_t i = 0; i + 1 < n; ++i)
        if (vertices[i] != vertices[i + 1]) visit(vertices[i], vertices[i + 1]);
    if (n > 2 && vertices[n - 1] != vertices[0]) visit(vertices[n - 1], vertices[0]);
}

}  // namespace base

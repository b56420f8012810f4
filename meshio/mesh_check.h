// Checks shared by the readers and writers of meshio/: what makes a mesh one
// that every format can hold and every reader accepts back.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "meshio/mesh.h"

namespace meshio::detail {

// A polygon type code other than FACE and PTCH: four printable ASCII bytes.
bool isOtherTypeCode(const std::string &code);

// The edges of a mesh's polygons (consecutive vertices, the last back to the
// first), each as its two point indices, smaller first.
class EdgeSet {
public:
    explicit EdgeSet(const Mesh &mesh);
    bool contains(uint32_t a, uint32_t b) const;

private:
    static uint64_t key(uint32_t a, uint32_t b);
    std::unordered_set<uint64_t> edges_;
};

// What is wrong with a mesh's polygons, layers or selection, or "" when
// nothing is: indices in range, no polygon without vertices, polygons using
// points of their own layer, the selection ascending and naming existing
// points, polygons and edges.
std::string meshProblem(const Mesh &mesh);

}  // namespace meshio::detail

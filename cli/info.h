// What a mesh file holds, counted: wextools info.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>

#include "meshio/mesh.h"

namespace cli {

// Counts over the whole mesh, or over one layer (an index into mesh.layers).
void writeInfo(std::ostream &out, const meshio::Mesh &mesh, std::optional<uint32_t> layer);

}  // namespace cli

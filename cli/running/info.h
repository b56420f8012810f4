// What a mesh file holds, counted: wextools info.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "meshio/mesh.h"

namespace cli {

// Counts over the whole mesh, or over some layers (indices into mesh.layers).
void writeInfo(std::ostream &out, const meshio::Mesh &mesh, const std::optional<std::vector<uint32_t>> &layers);

// The same counts as JSON: {"format_version", "input", "layers": [{"number",
// "name", "points", "polygons", "counted"}], "points", "polygons", "edges",
// "stored_selection": {"points", "polygons", "edges"}, "polygons_per_type",
// "polygons_per_surface", "polygons_per_part", "polygons_per_color": [{"name"
// (null: untagged), "polygons"}], "repeating_a_vertex": {"any_size",
// "more_than_3_vertices"}, "statements_read_past": [{"statement", "count"}]}
// (the statements of an OBJ file that gave nothing to the mesh)
void writeInfoJson(std::ostream &out, const std::string &input, const meshio::Mesh &mesh,
                   const std::optional<std::vector<uint32_t>> &layers);

}  // namespace cli

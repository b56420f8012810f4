// The benchmark mesh: a grid of quads with the attributes of a large model,
// made the same way for the benchmarks, the files the previewer is timed
// on and the readers' fuzz seeds.
//
//   2^n quads on a grid of 2^ceil(n/2) by 2^floor(n/2) (n = 20, 22, 24 in
//   the benchmarks); 64 surfaces in tiles of 8 by 8 over the grid, 16 parts
//   in tiles of 4 by 4, 13 sketch colours in bands across it (every
//   polygon has all three tags); 1 polygon in 10 a subpatch, 1 in 1,000
//   irregular (its third vertex is its first again); 1 % of the points, of
//   the polygons and of the edges selected, picked by a fixed hash so that
//   every run makes the same mesh.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "meshio/mesh.h"
#include "sim/sim.h"

namespace benchmesh {

struct BenchMesh {
    sim::MeshArrays arrays;                                    // points and polygons, with their selection
    std::vector<std::pair<uint32_t, uint32_t>> selectedEdges;  // by their points, smaller first, ascending
    uint32_t columns = 0, rows = 0;                            // quads across and down
};

// The mesh's surfaces, parts and sketch colours, its tags in that order.
constexpr uint32_t surfaceCount = 64;
constexpr uint32_t partCount = 16;
constexpr uint32_t colorCount = 13;

// The mesh of 2^log2Quads quads (log2Quads from 0 to 26).
BenchMesh makeBenchMesh(uint32_t log2Quads);

// The simulated host's mesh of it, the edges' selection included.
sim::Mesh toSimMesh(BenchMesh mesh);

// The mesh files' mesh of it (one layer, the selection as index lists).
meshio::Mesh toMeshio(const BenchMesh &mesh);

// It as a Wavefront OBJ text: "usemtl" for the surface, "g" for the part,
// as the OBJ reader takes them; OBJ keeps no type, colour or selection.
std::string objText(const BenchMesh &mesh);

}  // namespace benchmesh

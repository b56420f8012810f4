// Between the mesh files' mesh (meshio) and the simulated host's mesh (sim):
// same points and polygons at the same indices, layers by their index in the
// file, and the selection, edges named by their two points.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "meshio/mesh.h"
#include "sim/sim.h"

namespace cli {

// The host's mesh with the file's selection, the given layers (indices into
// mesh.layers) in the foreground. Throws UsageError, naming source, when the
// stored selection names an element the mesh lacks.
sim::Mesh toSimMesh(const meshio::Mesh &mesh, const std::vector<uint32_t> &foregroundLayers, const std::string &source);
// The same, taking the file's arrays over (its points, their layers, the
// vertex list and the tag texts) instead of copying them: what the mesh
// is left with is its layers, its selection and nothing else.
sim::Mesh toSimMesh(meshio::Mesh &&mesh, const std::vector<uint32_t> &foregroundLayers, const std::string &source);

// Indices and inclusive ranges of points or polygons, as a selection to set.
struct IndexList {
    std::vector<std::pair<uint32_t, uint32_t>> ranges;  // first and last, as given
};

// Replaces the selection of one kind. Throws UsageError (naming option) for
// an index past the end or an edge that no polygon has.
void replaceSelection(sim::Mesh &mesh, sim::Kind kind, const std::vector<uint32_t> &indices, const std::string &option);
// The same for ranges, checked against the mesh before any is expanded.
void replaceSelection(sim::Mesh &mesh, sim::Kind kind, const IndexList &list, const std::string &option);
void replaceEdgeSelection(sim::Mesh &mesh, const std::vector<std::pair<uint32_t, uint32_t>> &edges,
                          const std::string &option);

// The host mesh's selection: indices ascending, edges as point pairs with
// the smaller first, ascending.
meshio::Selection selectionOf(const sim::Mesh &mesh);

}  // namespace cli

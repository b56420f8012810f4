// Which layers of a mesh are in the foreground: --layers all|N,M (and its
// one-layer form --layer N), by the numbers the file gives its layers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "meshio/mesh.h"

namespace cli {

// What the command line asked for; checked against a mesh by resolveLayers.
struct LayerChoice {
    bool all = false;
    std::vector<uint32_t> numbers;  // the layers' numbers in the file, as given
};

// "all", or layer numbers separated by commas ("0,3"), each once. Throws
// UsageError naming option.
LayerChoice parseLayerChoice(std::string_view text, std::string_view option);

// Indices into mesh.layers, ascending, each once; no choice means the first
// layer. Throws UsageError naming option for a number the mesh lacks.
std::vector<uint32_t> resolveLayers(const meshio::Mesh &mesh, const std::optional<LayerChoice> &choice,
                                    std::string_view option);

// "0", or "0 \"front\"": how reports name a layer, its name escaped for the terminal.
std::string layerName(const meshio::Layer &layer);

// "layer 0" or "layers 0 \"front\", 3"; when some layers are left out,
// "(layers 4, 5 left out)" follows, so that a report never hides them.
// With listed, at most that many of each are named, then "and N more".
std::string describeLayers(const std::vector<meshio::Layer> &foreground, const std::vector<meshio::Layer> &leftOut,
                           size_t listed = SIZE_MAX);

}  // namespace cli

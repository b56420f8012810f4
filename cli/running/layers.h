// Which layers of a mesh are in the foreground: --layers all|N,M (and its
// one-layer form --layer N), by the numbers the file gives its layers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "meshio/mesh.h"

namespace cli {

// What the command line asked for; checked against a mesh by resolveLayers.
struct LayerChoice {
    bool all = false;
    std::vector<uint32_t> numbers;  // the layers' numbers in the file, as given
    std::string option;             // the option that gave them, for messages
};

// Indices into mesh.layers, ascending, each once; no choice means every
// layer, so that nothing of the file goes unchecked unless asked. Throws
// UsageError, naming the choice's option, for a number the mesh has no
// layer of.
std::vector<uint32_t> resolveLayers(const meshio::Mesh &mesh, const std::optional<LayerChoice> &choice);

// What is said of layer numbers that name a layer twice, as the command
// line and the page's foreground request both refuse them ("names layer 3
// twice; name each layer once", of the first named again); nullopt when
// each is named once.
std::optional<std::string> layerNamedTwice(const std::vector<uint32_t> &numbers);

}  // namespace cli

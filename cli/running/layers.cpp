#include "cli/running/layers.h"

#include <algorithm>
#include <set>

#include "cli/failures.h"

namespace cli {
namespace {

// Index into mesh.layers of the layer whose number in the file is number.
uint32_t layerIndexByNumber(const meshio::Mesh &mesh, uint32_t number, const std::string &option)
{
    for (size_t i = 0; i < mesh.layers.size(); ++i)
        if (mesh.layers[i].number == number) return static_cast<uint32_t>(i);
    std::string numbers;
    for (const meshio::Layer &layer : mesh.layers)
        numbers += (numbers.empty() ? "" : ", ") + std::to_string(layer.number);
    throw UsageError(option + ": the mesh has no layer " + std::to_string(number) + " (its layers: " + numbers + ")");
}

}  // namespace

std::vector<uint32_t> resolveLayers(const meshio::Mesh &mesh, const std::optional<LayerChoice> &choice)
{
    std::vector<uint32_t> indices;
    if (!choice || choice->all)
        for (uint32_t i = 0; i < mesh.layers.size(); ++i) indices.push_back(i);
    else
        for (uint32_t number : choice->numbers) indices.push_back(layerIndexByNumber(mesh, number, choice->option));
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    return indices;
}

std::optional<std::string> layerNamedTwice(const std::vector<uint32_t> &numbers)
{
    std::set<uint32_t> named;
    for (uint32_t number : numbers)
        if (!named.insert(number).second)
            return "names layer " + std::to_string(number) + " twice; name each layer once";
    return std::nullopt;
}

}  // namespace cli

#include "cli/running/layers.h"

#include <algorithm>

#include "cli/front/arguments.h"
#include "cli/outputs/display_text.h"
#include "cli/running/mesh_bridge.h"

namespace cli {

LayerChoice parseLayerChoice(std::string_view text, std::string_view option)
{
    LayerChoice choice;
    if (text == "all") {
        choice.all = true;
        return choice;
    }
    std::string_view rest = text;
    std::vector<bool> named(UINT16_MAX + 1);
    while (true) {
        size_t comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        bool digits =
            !item.empty() && std::all_of(item.begin(), item.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!digits)
            throw UsageError(std::string(option) + ": \"" + std::string(text) +
                             "\" is not \"all\" or a list of layer numbers (0,3)");
        uint32_t number = static_cast<uint32_t>(parseInteger(item, option, 0, UINT16_MAX));
        if (named[number])
            throw UsageError(std::string(option) + ": \"" + std::string(text) + "\" names layer " +
                             std::to_string(number) + " twice; name each layer once");
        named[number] = true;
        choice.numbers.push_back(number);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return choice;
}

std::vector<uint32_t> resolveLayers(const meshio::Mesh &mesh, const std::optional<LayerChoice> &choice,
                                    std::string_view option)
{
    std::vector<uint32_t> indices;
    if (!choice)
        indices.push_back(0);
    else if (choice->all)
        for (uint32_t i = 0; i < mesh.layers.size(); ++i) indices.push_back(i);
    else
        for (uint32_t number : choice->numbers) indices.push_back(layerIndexByNumber(mesh, number, option));
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    return indices;
}

std::string layerName(const meshio::Layer &layer)
{
    std::string name = std::to_string(layer.number);
    if (!layer.name.empty()) name.append(" ").append(quotedDisplayText(layer.name));
    return name;
}

std::string describeLayers(const std::vector<meshio::Layer> &foreground, const std::vector<meshio::Layer> &leftOut,
                           size_t listed)
{
    auto more = [&](size_t count) { return count > listed ? " and " + std::to_string(count - listed) + " more" : ""; };
    std::string text = foreground.size() == 1 ? "layer " : "layers ";
    for (size_t i = 0; i < foreground.size() && i < listed; ++i) text += (i ? ", " : "") + layerName(foreground[i]);
    text += more(foreground.size());
    if (!leftOut.empty()) {
        text += leftOut.size() == 1 ? " (layer " : " (layers ";
        for (size_t i = 0; i < leftOut.size() && i < listed; ++i)
            text += (i ? ", " : "") + std::to_string(leftOut[i].number);
        text += more(leftOut.size()) + " left out)";
    }
    return text;
}

}  // namespace cli

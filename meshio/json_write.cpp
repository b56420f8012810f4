// Writer of the JSON mesh format (docs/mesh_files.md): one
// line per point and per polygon, each written by nlohmann-json.
#include <algorithm>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "meshio/mesh_check.h"
#include "meshio/meshio.h"

namespace meshio {
namespace {

using nlohmann::ordered_json;

// The shortest decimal that reads back as the same float, as a JSON number.
double shortestDouble(float value)
{
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    double result = 0;
    std::from_chars(buffer, end, result);
    return result;
}

ordered_json textOrNull(const Mesh &mesh, NameId name)
{
    std::optional<std::string_view> text = mesh.text(name);
    return text ? ordered_json(std::string(*text)) : ordered_json(nullptr);
}

bool defaultLayers(const Mesh &mesh)
{
    return mesh.layers.size() == 1 && mesh.layers[0].number == 0 && mesh.layers[0].name.empty();
}

std::string dumpChecked(const ordered_json &value, const std::string &what)
{
    try {
        return value.dump();
    } catch (const ordered_json::type_error &) {
        throw Error(what + " holds a text that is not valid UTF-8, which JSON cannot hold");
    }
}

}  // namespace

std::string writeJson(const Mesh &mesh)
{
    if (std::string problem = detail::meshProblem(mesh); !problem.empty()) throw Error(problem);
    std::string out = "{\n";
    if (!defaultLayers(mesh)) {
        out += "  \"layers\": [\n";
        for (size_t i = 0; i < mesh.layers.size(); ++i) {
            ordered_json layer = {{"number", mesh.layers[i].number}, {"name", mesh.layers[i].name}};
            out +=
                "    " + dumpChecked(layer, "layer " + std::to_string(i)) + (i + 1 < mesh.layers.size() ? ",\n" : "\n");
        }
        out += "  ],\n";
    }
    bool layeredPoints =
        std::any_of(mesh.pointLayers.begin(), mesh.pointLayers.end(), [](uint32_t l) { return l != 0; });
    if (layeredPoints) out += "  \"point_layers\": " + ordered_json(mesh.pointLayers).dump() + ",\n";
    out += "  \"points\": [";
    for (size_t i = 0; i < mesh.points.size(); ++i) {
        const auto &p = mesh.points[i];
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            throw Error("point " + std::to_string(i) + " has a coordinate that is not a finite number");
        ordered_json xyz = {shortestDouble(p[0]), shortestDouble(p[1]), shortestDouble(p[2])};
        out += (i == 0 ? "\n    " : ",\n    ") + xyz.dump();
    }
    out += mesh.points.empty() ? "],\n" : "\n  ],\n";
    out += "  \"polygons\": [";
    for (size_t i = 0; i < mesh.polygons.size(); ++i) {
        const Polygon &polygon = mesh.polygons[i];
        auto vertices = mesh.verticesOf(polygon);
        ordered_json entry;
        entry["vertices"] = std::vector<uint32_t>(vertices.begin(), vertices.end());
        entry["type"] = polygon.type == faceType    ? std::string("FACE")
                        : polygon.type == patchType ? std::string("PATCH")
                                                    : typeText(polygon.type);
        entry["surface"] = textOrNull(mesh, polygon.surface);
        entry["part"] = textOrNull(mesh, polygon.part);
        entry["color"] = textOrNull(mesh, polygon.color);
        if (polygon.layer != 0) entry["layer"] = polygon.layer;
        out += (i == 0 ? "\n    " : ",\n    ") + dumpChecked(entry, "polygon " + std::to_string(i));
    }
    out += mesh.polygons.empty() ? "],\n" : "\n  ],\n";
    std::vector<std::array<uint32_t, 2>> edges;
    for (auto [a, b] : mesh.selection.edges) edges.push_back({a, b});
    ordered_json selection = {
        {"points", mesh.selection.points}, {"polygons", mesh.selection.polygons}, {"edges", edges}};
    out += "  \"selection\": " + selection.dump() + "\n}\n";
    return out;
}

}  // namespace meshio

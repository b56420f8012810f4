#include "cli/running/info.h"

#include <algorithm>
#include <iomanip>
#include <map>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "cli/outputs/display_text.h"
#include "cli/outputs/report.h"
#include "base/polygon_edges.h"

namespace cli {
namespace {

using Json = nlohmann::ordered_json;

const char *const untaggedName = "(untagged)";

std::string typeName(const meshio::Polygon &polygon)
{
    if (polygon.type == meshio::faceType) return "FACE";
    if (polygon.type == meshio::patchType) return "PATCH";
    return displayText(meshio::typeText(polygon.type));
}

// Counts by tag text; absent tags are counted under untaggedName, listed last.
struct TagCounts {
    std::map<std::string, size_t> named;
    size_t untagged = 0;
};

// Counted per name of the mesh, then by text.
TagCounts countTags(const meshio::Mesh &mesh, const std::vector<const meshio::Polygon *> &polygons,
                    meshio::NameId meshio::Polygon::*tag)
{
    std::vector<size_t> perName(mesh.names.size());
    TagCounts counts;
    for (const meshio::Polygon *polygon : polygons) {
        meshio::NameId name = polygon->*tag;
        name == meshio::noName ? ++counts.untagged : ++perName[name];
    }
    for (size_t i = 0; i < perName.size(); ++i)
        if (perName[i] > 0) counts.named[mesh.names[i]] += perName[i];
    return counts;
}

bool namesAVertexTwice(std::span<const uint32_t> vertices)
{
    std::vector<uint32_t> sorted(vertices.begin(), vertices.end());
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

// The distinct edges the polygons make, as the host derives them.
size_t edgeCount(const meshio::Mesh &mesh, const std::vector<const meshio::Polygon *> &polygons)
{
    std::vector<uint64_t> pairs;
    for (const meshio::Polygon *polygon : polygons)
        base::forEachPolygonEdge(mesh.verticesOf(*polygon), [&](uint32_t a, uint32_t b) {
            pairs.push_back((uint64_t{std::min(a, b)} << 32) | std::max(a, b));
        });
    std::sort(pairs.begin(), pairs.end());
    return static_cast<size_t>(std::unique(pairs.begin(), pairs.end()) - pairs.begin());
}

// Everything info shows, counted once for the text and the JSON.
struct MeshCounts {
    size_t points = 0, polygons = 0, edges = 0;
    size_t storedPoints = 0, storedPolygons = 0, storedEdges = 0;
    std::vector<size_t> pointsPerLayer, polygonsPerLayer;
    std::map<std::string, size_t> types;
    TagCounts surfaces, parts, colors;
    size_t repeated = 0, repeatedLarge = 0;
};

MeshCounts countMesh(const meshio::Mesh &mesh, const std::optional<std::vector<uint32_t>> &layers)
{
    std::vector<bool> counted(mesh.layers.size(), !layers);
    if (layers)
        for (uint32_t layer : *layers) counted[layer] = true;
    auto pointLayer = [&](uint32_t p) { return p < mesh.pointLayers.size() ? mesh.pointLayers[p] : 0; };
    auto pointCounted = [&](uint32_t p) { return pointLayer(p) < counted.size() && counted[pointLayer(p)]; };
    auto polygonCounted = [&](uint32_t i) { return counted[mesh.polygons[i].layer]; };

    MeshCounts c;
    c.pointsPerLayer.assign(mesh.layers.size(), 0);
    c.polygonsPerLayer.assign(mesh.layers.size(), 0);
    for (uint32_t i = 0; i < mesh.points.size(); ++i) {
        if (pointLayer(i) < c.pointsPerLayer.size()) ++c.pointsPerLayer[pointLayer(i)];
        c.points += pointCounted(i);
    }
    std::vector<const meshio::Polygon *> polygons;
    for (uint32_t i = 0; i < mesh.polygons.size(); ++i) {
        const meshio::Polygon &polygon = mesh.polygons[i];
        ++c.polygonsPerLayer[polygon.layer];
        if (!polygonCounted(i)) continue;
        polygons.push_back(&polygon);
        ++c.types[typeName(polygon)];
        if (namesAVertexTwice(mesh.verticesOf(polygon))) {
            ++c.repeated;
            if (polygon.vertexCount > 3) ++c.repeatedLarge;
        }
    }
    c.polygons = polygons.size();
    c.edges = edgeCount(mesh, polygons);
    c.surfaces = countTags(mesh, polygons, &meshio::Polygon::surface);
    c.parts = countTags(mesh, polygons, &meshio::Polygon::part);
    c.colors = countTags(mesh, polygons, &meshio::Polygon::color);
    for (uint32_t p : mesh.selection.polygons) c.storedPolygons += polygonCounted(p);
    for (uint32_t p : mesh.selection.points) c.storedPoints += pointCounted(p);
    for (auto [a, b] : mesh.selection.edges) c.storedEdges += pointCounted(a) && pointCounted(b);
    return c;
}

// Columns count characters, not bytes: UTF-8 continuation bytes take none.
size_t displayWidth(const std::string &text)
{
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void writeRow(std::ostream &out, const std::string &name, size_t count)
{
    size_t width = displayWidth(name);
    out << "  " << name << std::string(width < 24 ? 24 - width : 1, ' ') << std::setw(9) << count << '\n';
}

void writeTagCounts(std::ostream &out, const char *title, const TagCounts &counts)
{
    out << title << '\n';
    for (const auto &[name, count] : counts.named) writeRow(out, quotedDisplayText(name), count);
    writeRow(out, untaggedName, counts.untagged);
}

Json tagCountsJson(const TagCounts &counts)
{
    Json list = Json::array();
    for (const auto &[name, count] : counts.named) list.push_back(Json{{"name", name}, {"polygons", count}});
    list.push_back(Json{{"name", nullptr}, {"polygons", counts.untagged}});
    return list;
}

}  // namespace

void writeInfo(std::ostream &out, const meshio::Mesh &mesh, const std::optional<std::vector<uint32_t>> &layers)
{
    MeshCounts c = countMesh(mesh, layers);
    if (layers) {
        out << (layers->size() == 1 ? "layer " : "layers ");
        for (size_t i = 0; i < layers->size(); ++i) out << (i ? ", " : "") << layerName(mesh.layers[(*layers)[i]]);
        out << " only\n";
    }
    writeRow(out, "points", c.points);
    writeRow(out, "polygons", c.polygons);
    writeRow(out, "edges", c.edges);
    writeRow(out, "layers", mesh.layers.size());
    out << "stored selection\n";
    writeRow(out, "points", c.storedPoints);
    writeRow(out, "polygons", c.storedPolygons);
    writeRow(out, "edges", c.storedEdges);
    if (!layers && mesh.layers.size() > 1) {
        out << "polygons per layer\n";
        for (size_t i = 0; i < mesh.layers.size(); ++i) writeRow(out, layerName(mesh.layers[i]), c.polygonsPerLayer[i]);
    }
    out << "polygons per type\n";
    for (const auto &[name, count] : c.types) writeRow(out, name, count);
    writeTagCounts(out, "polygons per surface", c.surfaces);
    writeTagCounts(out, "polygons per part", c.parts);
    writeTagCounts(out, "polygons per sketch colour", c.colors);
    out << "polygons naming a vertex more than once\n";
    writeRow(out, "any size", c.repeated);
    writeRow(out, "of more than 3 vertices", c.repeatedLarge);
    if (!mesh.readPast.empty()) {
        out << "statements read past (nothing kept from them)\n";
        for (const auto &[keyword, count] : mesh.readPast) writeRow(out, quotedDisplayText(keyword), count);
    }
}

void writeInfoJson(std::ostream &out, const std::string &input, const meshio::Mesh &mesh,
                   const std::optional<std::vector<uint32_t>> &layers)
{
    MeshCounts c = countMesh(mesh, layers);
    std::vector<bool> counted(mesh.layers.size(), !layers);
    if (layers)
        for (uint32_t layer : *layers) counted[layer] = true;
    Json layerList = Json::array();
    for (uint32_t i = 0; i < mesh.layers.size(); ++i) {
        const meshio::Layer &layer = mesh.layers[i];
        layerList.push_back(Json{{"number", layer.number},
                                 {"name", layer.name.empty() ? Json(nullptr) : Json(layer.name)},
                                 {"points", c.pointsPerLayer[i]},
                                 {"polygons", c.polygonsPerLayer[i]},
                                 {"counted", bool(counted[i])}});
    }
    Json types = Json::array();
    for (const auto &[name, count] : c.types) types.push_back(Json{{"type", name}, {"polygons", count}});
    Json info{
        {"format_version", infoFormatVersion},
        {"input", jsonName(input)},
        {"layers", layerList},
        {"points", c.points},
        {"polygons", c.polygons},
        {"edges", c.edges},
        {"stored_selection", {{"points", c.storedPoints}, {"polygons", c.storedPolygons}, {"edges", c.storedEdges}}},
        {"polygons_per_type", types},
        {"polygons_per_surface", tagCountsJson(c.surfaces)},
        {"polygons_per_part", tagCountsJson(c.parts)},
        {"polygons_per_color", tagCountsJson(c.colors)},
        {"repeating_a_vertex", {{"any_size", c.repeated}, {"more_than_3_vertices", c.repeatedLarge}}},
        {"statements_read_past", readPastRecordJson(mesh.readPast)}};
    writeIndentedJson(out, info);
}

}  // namespace cli

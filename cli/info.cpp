#include "cli/info.h"

#include <algorithm>
#include <iomanip>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace cli {
namespace {

const char *const untaggedName = "(untagged)";

std::string typeName(const meshio::Polygon &polygon)
{
    if (polygon.type == meshio::faceType) return "FACE";
    if (polygon.type == meshio::patchType) return "PATCH";
    return meshio::typeText(polygon.type);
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

// Edges as the host derives them: neighbouring vertices, closing pair
// included, a pair naming one vertex twice making none.
size_t edgeCount(const meshio::Mesh &mesh, const std::vector<const meshio::Polygon *> &polygons)
{
    std::vector<uint64_t> pairs;
    for (const meshio::Polygon *polygon : polygons) {
        std::span<const uint32_t> v = mesh.verticesOf(*polygon);
        for (size_t i = 0; i < v.size(); ++i) {
            uint32_t a = v[i], b = v[(i + 1) % v.size()];
            if (a == b) continue;
            pairs.push_back((uint64_t{std::min(a, b)} << 32) | std::max(a, b));
        }
    }
    std::sort(pairs.begin(), pairs.end());
    return static_cast<size_t>(std::unique(pairs.begin(), pairs.end()) - pairs.begin());
}

// Columns count characters, not bytes: UTF-8 continuation bytes take none.
size_t displayWidth(const std::string &text)
{
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

void writeRow(std::ostream &out, const std::string &name, size_t count)
{
    size_t width = displayWidth(name);
    out << "  " << name << std::string(width < 24 ? 24 - width : 1, ' ') << std::setw(9) << count << '\n';
}

void writeTagCounts(std::ostream &out, const char *title, const TagCounts &counts)
{
    out << title << '\n';
    for (const auto &[name, count] : counts.named) writeRow(out, "\"" + name + "\"", count);
    writeRow(out, untaggedName, counts.untagged);
}

}  // namespace

void writeInfo(std::ostream &out, const meshio::Mesh &mesh, std::optional<uint32_t> layer)
{
    std::vector<const meshio::Polygon *> polygons;
    for (const meshio::Polygon &polygon : mesh.polygons)
        if (!layer || polygon.layer == *layer) polygons.push_back(&polygon);
    auto pointInScope = [&](uint32_t p) {
        return !layer || (p < mesh.pointLayers.size() ? mesh.pointLayers[p] : 0) == *layer;
    };
    size_t points = 0;
    for (uint32_t i = 0; i < mesh.points.size(); ++i) points += pointInScope(i);

    std::map<std::string, size_t> types;
    size_t repeated = 0, repeatedLarge = 0;
    for (const meshio::Polygon *polygon : polygons) {
        ++types[typeName(*polygon)];
        if (namesAVertexTwice(mesh.verticesOf(*polygon))) {
            ++repeated;
            if (polygon->vertexCount > 3) ++repeatedLarge;
        }
    }

    if (layer) {
        const meshio::Layer &l = mesh.layers[*layer];
        out << "layer " << l.number << (l.name.empty() ? "" : " \"" + l.name + "\"") << " only\n";
    }
    writeRow(out, "points", points);
    writeRow(out, "polygons", polygons.size());
    writeRow(out, "edges", edgeCount(mesh, polygons));
    writeRow(out, "layers", mesh.layers.size());
    const meshio::Selection &stored = mesh.selection;
    size_t storedPolygons = 0, storedPoints = 0, storedEdges = 0;
    for (uint32_t p : stored.polygons) storedPolygons += !layer || mesh.polygons[p].layer == *layer;
    for (uint32_t p : stored.points) storedPoints += pointInScope(p);
    for (auto [a, b] : stored.edges) storedEdges += pointInScope(a) && pointInScope(b);
    out << "stored selection\n";
    writeRow(out, "points", storedPoints);
    writeRow(out, "polygons", storedPolygons);
    writeRow(out, "edges", storedEdges);
    if (!layer && mesh.layers.size() > 1) {
        std::vector<size_t> perLayer(mesh.layers.size());
        for (const meshio::Polygon *polygon : polygons)
            if (polygon->layer < perLayer.size()) ++perLayer[polygon->layer];
        out << "polygons per layer\n";
        for (size_t i = 0; i < mesh.layers.size(); ++i) {
            const meshio::Layer &l = mesh.layers[i];
            writeRow(out, std::to_string(l.number) + (l.name.empty() ? "" : " \"" + l.name + "\""), perLayer[i]);
        }
    }
    out << "polygons per type\n";
    for (const auto &[name, count] : types) writeRow(out, name, count);
    writeTagCounts(out, "polygons per surface", countTags(mesh, polygons, &meshio::Polygon::surface));
    writeTagCounts(out, "polygons per part", countTags(mesh, polygons, &meshio::Polygon::part));
    writeTagCounts(out, "polygons per sketch colour", countTags(mesh, polygons, &meshio::Polygon::color));
    out << "polygons naming a vertex more than once\n";
    writeRow(out, "any size", repeated);
    writeRow(out, "of more than 3 vertices", repeatedLarge);
}

}  // namespace cli

#include "bench/bench_mesh.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace benchmesh {

namespace {

// The sketch colours the host knows, as it names them.
const char *const colorNames[colorCount] = {"Black", "DkBlue", "DkGreen", "DkRed",   "Purple", "Brown", "Gray",
                                            "Blue",  "Green",  "Red",     "Magenta", "Orange", "White"};

// A fixed mix of the bits of a number, so that picks look random and are
// the same on every run.
uint64_t mixBits(uint64_t value)
{
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

// What a pick is of, mixed into its hash so that each kind picks apart.
enum class Pick : uint64_t { Point = 1, Polygon = 2, Edge = 3 };

// One in `every` elements, by a hash of its index and what is picked.
bool picked(uint64_t index, Pick what, uint64_t every)
{
    return mixBits(index * 8 + static_cast<uint64_t>(what)) % every == 0;
}

std::string twoDigits(const char *prefix, uint32_t n)
{
    return prefix + std::string(n < 10 ? "0" : "") + std::to_string(n);
}

// Tag texts: the surfaces, then the parts, then the colours. One surface
// name is not ASCII, as names in a real model often are not.
std::vector<std::string> tagNames()
{
    std::vector<std::string> names;
    for (uint32_t s = 0; s < surfaceCount; ++s) names.push_back(s == 42 ? "Vitr\xC3\xA9 42" : twoDigits("Surface ", s));
    for (uint32_t p = 0; p < partCount; ++p) names.push_back(twoDigits("Part ", p));
    for (const char *color : colorNames) names.emplace_back(color);
    return names;
}

void makePoints(BenchMesh &mesh)
{
    sim::MeshArrays &a = mesh.arrays;
    const size_t points = size_t(mesh.columns + 1) * (mesh.rows + 1);
    a.positions.reserve(points);
    a.pointSelected.assign(points, 0);
    for (uint32_t y = 0; y <= mesh.rows; ++y)
        for (uint32_t x = 0; x <= mesh.columns; ++x) a.positions.push_back({float(x), float(y), 0.0f});
    for (size_t p = 0; p < points; ++p) a.pointSelected[p] = picked(p, Pick::Point, 100);
}

void makePolygons(BenchMesh &mesh)
{
    sim::MeshArrays &a = mesh.arrays;
    const uint32_t columns = mesh.columns, rows = mesh.rows;
    const size_t quads = size_t(columns) * rows;
    a.vertexStart.resize(quads + 1);
    a.vertices.resize(quads * 4);
    a.types.assign(quads, sim::PolygonType::Face);
    a.polygonSelected.assign(quads, 0);
    for (auto &tag : a.tags) tag.resize(quads);
    for (uint32_t y = 0; y < rows; ++y) {
        for (uint32_t x = 0; x < columns; ++x) {
            size_t q = size_t(y) * columns + x;
            uint32_t corner = y * (columns + 1) + x;
            uint32_t *v = &a.vertices[q * 4];
            v[0] = corner;
            v[1] = corner + 1;
            v[2] = q % 1000 == 999 ? corner : corner + columns + 2;
            v[3] = corner + columns + 1;
            a.vertexStart[q] = static_cast<uint32_t>(q * 4);
            if (q % 10 == 3) a.types[q] = sim::PolygonType::Patch;
            uint32_t surface = uint32_t(uint64_t(y) * 8 / rows) * 8 + uint32_t(uint64_t(x) * 8 / columns);
            uint32_t part = uint32_t(uint64_t(y) * 4 / rows) * 4 + uint32_t(uint64_t(x) * 4 / columns);
            uint32_t color = uint32_t((uint64_t(x) + y) * colorCount / (uint64_t(columns) + rows));
            a.tags[0][q] = surface;
            a.tags[1][q] = surfaceCount + part;
            a.tags[2][q] = surfaceCount + partCount + color;
            a.polygonSelected[q] = picked(q, Pick::Polygon, 100);
            // The bottom edge of one quad in 50: about 1 % of the edges.
            if (picked(q, Pick::Edge, 50)) mesh.selectedEdges.emplace_back(corner, corner + 1);
        }
    }
    a.vertexStart[quads] = static_cast<uint32_t>(quads * 4);
}

}  // namespace

BenchMesh makeBenchMesh(uint32_t log2Quads)
{
    if (log2Quads > 26) throw std::invalid_argument("benchmark mesh: at most 2^26 quads");
    BenchMesh mesh;
    mesh.columns = 1u << ((log2Quads + 1) / 2);
    mesh.rows = 1u << (log2Quads / 2);
    mesh.arrays.names = tagNames();
    makePoints(mesh);
    makePolygons(mesh);
    std::sort(mesh.selectedEdges.begin(), mesh.selectedEdges.end());
    return mesh;
}

sim::Mesh toSimMesh(BenchMesh mesh)
{
    sim::Mesh out(std::move(mesh.arrays));
    for (auto [a, b] : mesh.selectedEdges)
        if (auto edge = out.findEdge(a, b)) out.setSelected(sim::Kind::Edge, *edge, true);
    return out;
}

meshio::Mesh toMeshio(const BenchMesh &mesh)
{
    const sim::MeshArrays &a = mesh.arrays;
    meshio::Mesh out;
    out.layers.push_back({});
    out.points = a.positions;
    out.pointLayers.assign(a.positions.size(), 0);
    out.vertices = a.vertices;
    out.names = a.names;
    const size_t polygons = a.vertexStart.empty() ? 0 : a.vertexStart.size() - 1;
    out.polygons.resize(polygons);
    for (size_t p = 0; p < polygons; ++p) {
        meshio::Polygon &polygon = out.polygons[p];
        polygon.firstVertex = a.vertexStart[p];
        polygon.vertexCount = a.vertexStart[p + 1] - a.vertexStart[p];
        polygon.type = a.types[p] == sim::PolygonType::Patch ? meshio::patchType : meshio::faceType;
        polygon.surface = a.tags[0][p];
        polygon.part = a.tags[1][p];
        polygon.color = a.tags[2][p];
        if (a.polygonSelected[p] != 0) out.selection.polygons.push_back(static_cast<uint32_t>(p));
    }
    for (size_t p = 0; p < a.pointSelected.size(); ++p)
        if (a.pointSelected[p] != 0) out.selection.points.push_back(static_cast<uint32_t>(p));
    out.selection.edges = mesh.selectedEdges;
    return out;
}

std::string objText(const BenchMesh &mesh)
{
    const sim::MeshArrays &a = mesh.arrays;
    std::string text;
    text.reserve(a.positions.size() * 24 + a.vertices.size() * 9);
    char line[96];
    for (const auto &p : a.positions) {
        int n = std::snprintf(line, sizeof line, "v %g %g %g\n", double(p[0]), double(p[1]), double(p[2]));
        text.append(line, size_t(n));
    }
    const size_t polygons = a.vertexStart.empty() ? 0 : a.vertexStart.size() - 1;
    uint32_t surface = sim::noTag, part = sim::noTag;
    for (size_t p = 0; p < polygons; ++p) {
        if (a.tags[0][p] != surface) {
            surface = a.tags[0][p];
            text += "usemtl " + a.names[surface] + "\n";
        }
        if (a.tags[1][p] != part) {
            part = a.tags[1][p];
            text += "g " + a.names[part] + "\n";
        }
        text += 'f';
        for (uint32_t v = a.vertexStart[p]; v < a.vertexStart[p + 1]; ++v) {
            int n = std::snprintf(line, sizeof line, " %u", a.vertices[v] + 1);
            text.append(line, size_t(n));
        }
        text += '\n';
    }
    return text;
}

}  // namespace benchmesh

// Writes the sample meshes of examples/, one for each thing the commands do,
// in the host's object format and in JSON (which also keeps a selection):
//
//     make_samples DIR
//
// The meshes are small and drawn in the x/y plane (the front view), z giving
// depth. The committed samples are exactly what this program writes.
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "meshio/meshio.h"

namespace {

using meshio::Mesh;
using Text = std::optional<std::string>;

// What a polygon of a sample is besides its vertices.
struct Tags {
    uint32_t type = meshio::faceType;
    Text surface, part, color;
};

Tags surfaceOnly(const char *surface)
{
    Tags tags;
    tags.surface = surface;
    return tags;
}

void addPolygon(Mesh &mesh, const std::vector<uint32_t> &vertices, const Tags &tags)
{
    mesh.addPolygon(vertices, tags.type, 0, mesh.nameId(tags.surface), mesh.nameId(tags.part), mesh.nameId(tags.color));
}

// A grid of columns x rows unit quads from the origin, points row by row;
// describe(column, row, tags) tags each quad, made counter-clockwise.
Mesh quadGrid(uint32_t columns, uint32_t rows, const std::function<void(uint32_t, uint32_t, Tags &)> &describe)
{
    Mesh mesh;
    mesh.layers.push_back({});
    for (uint32_t y = 0; y <= rows; ++y)
        for (uint32_t x = 0; x <= columns; ++x) mesh.points.push_back({float(x), float(y), 0.0f});
    mesh.pointLayers.assign(mesh.points.size(), 0);
    for (uint32_t y = 0; y < rows; ++y) {
        for (uint32_t x = 0; x < columns; ++x) {
            uint32_t a = y * (columns + 1) + x;
            Tags tags;
            describe(x, y, tags);
            addPolygon(mesh, {a, a + 1, a + columns + 2, a + columns + 1}, tags);
        }
    }
    return mesh;
}

// Four columns of wall: two of brick, one of glass, one of "Café" tiles; the
// bottom row is the part "base", the middle row "middle", the top row has no
// part. Selected: a glass quad in the middle and a brick quad on top.
Mesh surfacesAndParts()
{
    Mesh mesh = quadGrid(4, 3, [](uint32_t x, uint32_t y, Tags &p) {
        p.surface = x < 2 ? "Brick" : x == 2 ? "Glass" : "Café";
        p.part = y == 0 ? Text("base") : y == 1 ? Text("middle") : std::nullopt;
    });
    mesh.selection.polygons = {6, 8};
    return mesh;
}

// Sketch colours in a 4 x 3 grid, some quads with none. Selected: a red quad
// and an uncoloured one.
Mesh sketchColors()
{
    const char *colors[3][4] = {
        {"Red", "Red", "Green", nullptr}, {"Blue", "DkGreen", nullptr, "Gray"}, {"Red", nullptr, "Green", "DkGreen"}};
    Mesh mesh = quadGrid(4, 3, [&](uint32_t x, uint32_t y, Tags &p) {
        p.surface = "Paint";
        if (colors[y][x] != nullptr) p.color = colors[y][x];
    });
    mesh.selection.polygons = {0, 6};
    return mesh;
}

// Faces on the left, subpatches on the right, a face triangle on top of
// them. Selected: one subpatch.
Mesh facesAndPatches()
{
    Mesh mesh = quadGrid(4, 2, [](uint32_t x, uint32_t, Tags &p) {
        p.type = x < 2 ? meshio::faceType : meshio::patchType;
        p.surface = x < 2 ? "Hard" : "Smooth";
    });
    uint32_t apex = uint32_t(mesh.points.size());
    mesh.points.push_back({2.0f, 3.0f, 0.0f});
    mesh.pointLayers.push_back(0);
    addPolygon(mesh, {10, 14, apex}, surfaceOnly("Hard"));
    mesh.selection.polygons = {3};
    return mesh;
}

// Regular quads with, among them, polygons of more than three vertices that
// name one vertex twice (a quad folded onto itself and a five-sided bow), and
// a triangle naming a vertex twice (three vertices only: not irregular).
// Selected: a regular quad.
Mesh irregularPolygons()
{
    Mesh mesh = quadGrid(3, 2, [](uint32_t, uint32_t, Tags &p) { p.surface = "Default"; });
    auto add = [&mesh](const std::vector<uint32_t> &vertices) { addPolygon(mesh, vertices, surfaceOnly("Default")); };
    // Points above the grid for the odd polygons, a little in front of it.
    uint32_t base = uint32_t(mesh.points.size());
    for (float x : {0.0f, 1.0f, 2.0f, 3.0f}) {
        mesh.points.push_back({x, 3.0f, -0.1f});
        mesh.pointLayers.push_back(0);
    }
    add({8, 9, 9, base + 1});              // 4 vertices, one named twice
    add({9, 10, base + 2, 10, base + 1});  // 5 vertices, one named twice
    add({10, 11, 11});                     // a triangle naming one twice
    add({10, 11, base + 3, base + 2});     // a regular quad
    mesh.selection.polygons = {4};
    return mesh;
}

// A 6 x 4 grid with some of everything selected: polygons, points and edges.
Mesh gridSelection()
{
    Mesh mesh = quadGrid(6, 4, [](uint32_t, uint32_t, Tags &p) { p.surface = "Default"; });
    mesh.selection.polygons = {0, 1, 2, 7, 8, 13, 14, 20};
    mesh.selection.points = {0, 3, 9, 17, 24, 34};
    mesh.selection.edges = {{0, 1}, {1, 2}, {8, 15}, {16, 23}};
    return mesh;
}

// Two layers: layer 0 "body", three regular quads; layer 1 "trim", a quad
// and, beside it, a quad folded onto itself (irregular). A check of the
// first layer alone finds nothing; with both in front it finds the fold.
Mesh twoLayers()
{
    Mesh mesh = quadGrid(3, 1, [](uint32_t, uint32_t, Tags &p) { p.surface = "Body"; });
    mesh.layers = {{0, "body"}, {1, "trim"}};
    uint32_t base = uint32_t(mesh.points.size());
    for (float x : {0.0f, 1.0f, 2.0f}) {
        for (float y : {1.5f, 2.5f}) {
            mesh.points.push_back({x, y, 0.5f});
            mesh.pointLayers.push_back(1);
        }
    }
    auto add = [&mesh](const std::vector<uint32_t> &vertices) {
        mesh.addPolygon(vertices, meshio::faceType, 1, mesh.nameId("Trim"), meshio::noName, meshio::noName);
    };
    add({base, base + 2, base + 3, base + 1});      // a regular quad
    add({base + 2, base + 4, base + 4, base + 5});  // 4 vertices, one named twice
    return mesh;
}

struct Sample {
    const char *name;
    const char *shows;
    Mesh (*make)();
};

const Sample samples[] = {
    {"surfaces_parts", "mixed surfaces and parts, some polygons without a part (TrovaSurf, TrovaPart)",
     surfacesAndParts},
    {"sketch_colors", "sketch colours with uncoloured polygons among them (TrovaColor)", sketchColors},
    {"faces_patches", "faces and subpatches (TrovaFace, TrovaSubP)", facesAndPatches},
    {"irregular", "polygons naming a vertex twice among regular ones (Sel_IrregulaPol)", irregularPolygons},
    {"grid_selection", "a grid with points, polygons and edges selected (RandomDeSel, DeSelectsAll, DeSelectsCur)",
     gridSelection},
    {"layers", "an irregular polygon outside the first layer (--layers)", twoLayers},
};

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_samples DIR\n");
        return 1;
    }
    std::string dir = argv[1];
    try {
        for (const Sample &sample : samples) {
            Mesh mesh = sample.make();
            for (const char *ext : {".lwo", ".json"}) meshio::writeMesh(mesh, dir + "/" + sample.name + ext);
            std::printf("%s.lwo, %s.json: %s\n", sample.name, sample.name, sample.shows);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make_samples: %s\n", e.what());
        return 2;
    }
    return 0;
}

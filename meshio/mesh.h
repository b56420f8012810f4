// A mesh as the mesh files hold it: points, polygons with their tags, layers
// and a stored selection. The readers and writers of meshio/ produce and take
// this; the wextools program turns it into the simulated host's mesh.
//
// The polygons are flat arrays: one record per polygon and one list of every
// polygon's vertices one after another, so that a reader fills them in one
// pass with no allocation per polygon. Tag texts are kept once each in
// names and named by their index.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/file_error.h"
#include "host/four_character_code.h"

namespace meshio {

// A polygon type or chunk name as the host's object format codes it: four
// ASCII characters in one word, as the host builds its codes.
constexpr uint32_t typeCode(const char (&four)[5]) { return fourCharacterCode(four[0], four[1], four[2], four[3]); }
constexpr uint32_t faceType = typeCode("FACE");
constexpr uint32_t patchType = typeCode("PTCH");  // subpatch

// The four characters of a type code ("FACE", "PTCH", "CURV"), bytes outside
// printable ASCII shown as '?'.
std::string typeText(uint32_t type);

// Index into Mesh::names; noName for a tag the polygon does not have.
using NameId = uint32_t;
constexpr NameId noName = UINT32_MAX;

struct Polygon {
    uint32_t firstVertex = 0;  // into Mesh::vertices
    uint32_t vertexCount = 0;
    uint32_t type = faceType;
    uint32_t layer = 0;       // index into Mesh::layers
    NameId surface = noName;  // texts in UTF-8, noName when the file gives none
    NameId part = noName;
    NameId color = noName;
};

struct Layer {
    uint16_t number = 0;  // the file's layer number
    std::string name;

    friend bool operator==(const Layer &, const Layer &) = default;
};

struct Selection {
    std::vector<uint32_t> points;                      // ascending
    std::vector<uint32_t> polygons;                    // ascending
    std::vector<std::pair<uint32_t, uint32_t>> edges;  // point pairs, smaller first, ascending

    friend bool operator==(const Selection &, const Selection &) = default;
};

struct Mesh {
    std::vector<std::array<float, 3>> points;
    std::vector<uint32_t> pointLayers;  // layer index of each point
    std::vector<uint32_t> vertices;     // point indices of every polygon, polygon after polygon
    std::vector<Polygon> polygons;
    std::vector<std::string> names;  // the tag texts, each once
    std::vector<Layer> layers;       // at least one
    Selection selection;
    // The statements of a text format the reader passed over, taking
    // nothing from them (OBJ's "l", "vt", "o" ...): each keyword once, in
    // the order first met, with how many there were. What the file held
    // beside the mesh, not part of it: no writer keeps it, == ignores it.
    std::vector<std::pair<std::string, uint64_t>> readPast;

    std::span<const uint32_t> verticesOf(const Polygon &polygon) const
    {
        return {vertices.data() + polygon.firstVertex, polygon.vertexCount};
    }
    std::span<const uint32_t> verticesOf(size_t polygon) const { return verticesOf(polygons[polygon]); }

    // The text of a tag, nullopt for noName.
    std::optional<std::string_view> text(NameId name) const
    {
        if (name == noName) return std::nullopt;
        return std::string_view(names[name]);
    }

    // For meshes built in code (tests, samples, benchmarks): the index of a
    // text in names, added when new; a linear search, which readers avoid.
    NameId nameId(std::optional<std::string_view> text);

    // Appends a polygon with the given vertices; returns its index.
    uint32_t addPolygon(std::span<const uint32_t> vertexList, uint32_t type = faceType, uint32_t layer = 0,
                        NameId surface = noName, NameId part = noName, NameId color = noName);

    // The same mesh: points, layers and selection alike, and polygon by
    // polygon the same vertices, type, layer and tag texts (how names is
    // ordered, or whether it holds texts no polygon uses, does not matter).
    friend bool operator==(const Mesh &a, const Mesh &b);
};

// A file that cannot be read or written: the message names the file, where
// in it (byte offset, line or JSON member) and what is wrong, on one line.
// The one error of every file the program reads or writes, pictures too.
using Error = files::Error;

// What a file may make a reader take, with defaults fit for meshes of tens
// of millions of polygons. Reading stops with a LimitError at the first
// that a file goes past.
struct Limits {
    enum Kind : uint8_t { Input, Points, Polygons, Vertices, Names, NameBytes, Layers, Count };
    std::array<uint64_t, Count> values = {
        uint64_t{16} << 30,  // input: bytes read (16 GiB)
        uint64_t{1} << 27,   // points (134,217,728)
        uint64_t{1} << 27,   // polygons
        uint64_t{1} << 29,   // vertices of all polygons together (536,870,912)
        uint64_t{1} << 20,   // names: distinct tag texts (1,048,576)
        uint64_t{1} << 28,   // name bytes: their length together (256 MiB)
        uint64_t{1} << 16,   // layers (65,536)
    };
    uint64_t operator[](Kind kind) const { return values[kind]; }
    uint64_t &operator[](Kind kind) { return values[kind]; }
    // What each limit is called: "input", "points", "polygons", "vertices",
    // "names", "name-bytes", "layers".
    static const char *name(Kind kind);
    // The largest value each can be raised to.
    static uint64_t maximum(Kind kind);
    // The smallest value each can be lowered to: 1 layer, as every mesh has
    // one (JSON and OBJ without layers have one unnamed layer); 0 for the rest.
    static uint64_t minimum(Kind kind);
};

// A file that goes past one of the limits; the message says which, and how
// far the file got.
class LimitError : public Error {
public:
    LimitError(const std::string &what, Limits::Kind kind) : Error(what), kind_(kind) {}
    Limits::Kind kind() const { return kind_; }

private:
    Limits::Kind kind_;
};

}  // namespace meshio

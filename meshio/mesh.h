// A mesh as the mesh files hold it: points, polygons with their tags, layers
// and a stored selection. The readers and writers of meshio/ produce and take
// this; the wextools program turns it into the simulated host's mesh.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace meshio {

enum class PolygonType : uint8_t { Face, Patch, Other };

struct Polygon {
    std::vector<uint32_t> vertices;       // indices into Mesh::points
    PolygonType type = PolygonType::Face;
    std::string otherType;                // the file's four-character type when Other
    std::optional<std::string> surface;   // texts in UTF-8, absent when the file gives none
    std::optional<std::string> part;
    std::optional<std::string> color;
    uint32_t layer = 0;                   // index into Mesh::layers

    friend bool operator==(const Polygon &, const Polygon &) = default;
};

struct Layer {
    uint16_t number = 0;                  // the file's layer number
    std::string name;

    friend bool operator==(const Layer &, const Layer &) = default;
};

struct Selection {
    std::vector<uint32_t> points;                          // ascending
    std::vector<uint32_t> polygons;                        // ascending
    std::vector<std::pair<uint32_t, uint32_t>> edges;      // point pairs, smaller first, ascending

    friend bool operator==(const Selection &, const Selection &) = default;
};

struct Mesh {
    std::vector<std::array<float, 3>> points;
    std::vector<uint32_t> pointLayers;    // layer index of each point
    std::vector<Polygon> polygons;
    std::vector<Layer> layers;            // at least one
    Selection selection;

    friend bool operator==(const Mesh &, const Mesh &) = default;
};

// A file that cannot be read or written: the message names the file, where
// in it (byte offset or line) and what is wrong, on one line.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace meshio

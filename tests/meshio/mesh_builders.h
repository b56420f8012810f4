// Helpers for the mesh file tests: IFF bytes built by hand, meshes built in
// a line, and a readable print of a mesh for failure messages.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "meshio/input.h"
#include "meshio/mesh.h"
#include "meshio/meshio.h"

namespace meshio {

// Prints a mesh compactly so that a failed comparison shows what differs.
inline void PrintTo(const Mesh &mesh, std::ostream *os)
{
    *os << "{layers:";
    for (const Layer &layer : mesh.layers) {
        *os << " " << layer.number << "'" << layer.name << "'";
    }
    *os << " points:";
    for (size_t i = 0; i < mesh.points.size(); ++i) {
        const auto &p = mesh.points[i];
        *os << " (" << p[0] << "," << p[1] << "," << p[2] << ")";
        if (i < mesh.pointLayers.size()) {
            *os << "L" << mesh.pointLayers[i];
        }
    }
    *os << " polygons:";
    for (const Polygon &polygon : mesh.polygons) {
        *os << " [";
        for (uint32_t v : mesh.verticesOf(polygon)) {
            *os << v << " ";
        }
        *os << typeText(polygon.type) << " L" << polygon.layer << " s=" << mesh.text(polygon.surface).value_or("-")
            << " p=" << mesh.text(polygon.part).value_or("-") << " c=" << mesh.text(polygon.color).value_or("-") << "]";
    }
    *os << " selection: " << mesh.selection.points.size() << " points, " << mesh.selection.polygons.size()
        << " polygons, " << mesh.selection.edges.size() << " edges}";
}

}  // namespace meshio

namespace meshtest {

// What a read refuses with: the error's text, or "(no error)" when it reads.
template <class Read>
std::string errorOf(Read &&read)
{
    try {
        read();
    } catch (const meshio::Error &e) {
        return e.what();
    }
    return "(no error)";
}

// Big-endian bytes of an IFF file, put together piece by piece.
class Bytes {
public:
    Bytes &id(const char *four)
    {
        data_.append(four, 4);
        return *this;
    }
    Bytes &u2(uint32_t v)
    {
        data_ += static_cast<char>((v >> 8) & 0xFF);
        data_ += static_cast<char>(v & 0xFF);
        return *this;
    }
    Bytes &u4(uint32_t v) { return u2(v >> 16).u2(v & 0xFFFF); }
    Bytes &f4(float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return u4(bits);
    }
    Bytes &vx(uint32_t v) { return v < 0xFF00 ? u2(v) : u4(0xFF000000u | v); }
    Bytes &vxLong(uint32_t v) { return u4(0xFF000000u | v); }
    Bytes &s0(const std::string &text)
    {
        data_ += text;
        data_ += '\0';
        if (data_.size() & 1) {
            data_ += '\0';
        }
        return *this;
    }
    Bytes &raw(const std::string &bytes)
    {
        data_ += bytes;
        return *this;
    }
    // A chunk: its id, the size of body, body, and the pad byte when odd.
    Bytes &chunk(const char *four, const Bytes &body)
    {
        id(four).u4(static_cast<uint32_t>(body.size()));
        data_ += body.data_;
        if (body.size() & 1) {
            data_ += '\0';
        }
        return *this;
    }
    size_t size() const { return data_.size(); }
    const std::string &str() const { return data_; }

private:
    std::string data_;
};

// A whole file: FORM, its size, LWO2 and the chunks.
inline std::string form(const Bytes &chunks)
{
    return Bytes().id("FORM").u4(static_cast<uint32_t>(chunks.size() + 4)).id("LWO2").raw(chunks.str()).str();
}

inline Bytes points(std::initializer_list<std::array<float, 3>> xyz)
{
    Bytes b;
    for (const auto &p : xyz) {
        b.f4(p[0]).f4(p[1]).f4(p[2]);
    }
    return b;
}

inline Bytes pols(const char *type, std::initializer_list<std::vector<uint32_t>> polygons)
{
    Bytes b;
    b.id(type);
    for (const auto &polygon : polygons) {
        b.u2(static_cast<uint32_t>(polygon.size()));
        for (uint32_t v : polygon) {
            b.vx(v);
        }
    }
    return b;
}

inline Bytes ptag(const char *type, std::initializer_list<std::pair<uint32_t, uint32_t>> pairs)
{
    Bytes b;
    b.id(type);
    for (auto [polygon, tag] : pairs) {
        b.vx(polygon).u2(tag);
    }
    return b;
}

inline Bytes tags(std::initializer_list<std::string> texts)
{
    Bytes b;
    for (const auto &text : texts) {
        b.s0(text);
    }
    return b;
}

inline Bytes layr(uint16_t number, const std::string &name)
{
    return Bytes().u2(number).u2(0).f4(0).f4(0).f4(0).s0(name);
}

// A polygon described whole, for the meshes a test builds.
struct TestPolygon {
    std::vector<uint32_t> vertices;
    std::optional<std::string> surface, part, color;
    uint32_t type = meshio::faceType;
    uint32_t layer = 0;
};

inline TestPolygon polygon(std::vector<uint32_t> vertices, std::optional<std::string> surface = std::nullopt,
                           std::optional<std::string> part = std::nullopt,
                           std::optional<std::string> color = std::nullopt, uint32_t type = meshio::faceType,
                           uint32_t layer = 0)
{
    return {std::move(vertices), std::move(surface), std::move(part), std::move(color), type, layer};
}

inline void add(meshio::Mesh &mesh, const TestPolygon &p)
{
    mesh.addPolygon(p.vertices, p.type, p.layer, mesh.nameId(p.surface), mesh.nameId(p.part), mesh.nameId(p.color));
}

// The mesh's polygons replaced by these.
inline void setPolygons(meshio::Mesh &mesh, const std::vector<TestPolygon> &polygons)
{
    mesh.polygons.clear();
    mesh.vertices.clear();
    mesh.names.clear();
    for (const TestPolygon &p : polygons) {
        add(mesh, p);
    }
}

// A mesh of one layer (number 0, no name) holding the given points.
inline meshio::Mesh oneLayer(std::vector<std::array<float, 3>> points, const std::vector<TestPolygon> &polygons = {})
{
    meshio::Mesh mesh;
    mesh.points = std::move(points);
    mesh.pointLayers.assign(mesh.points.size(), 0);
    setPolygons(mesh, polygons);
    mesh.layers.push_back(meshio::Layer{});
    return mesh;
}

// The unit square's four corners, counter-clockwise from the origin.
inline std::vector<std::array<float, 3>> square() { return {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}; }

// A JSON mesh of the square's points and the members given after them.
inline std::string withSquare(const std::string &rest)
{
    return R"({"points": [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]], )" + rest + "}";
}

// What a read gives: the mesh, or the message of the refusal.
struct Outcome {
    std::optional<meshio::Mesh> mesh;
    std::string error;
};

inline Outcome outcomeOf(const std::function<meshio::Mesh()> &read)
{
    try {
        return {read(), ""};
    } catch (const meshio::Error &e) {
        return {std::nullopt, e.what()};
    }
}

inline Outcome readAtOnce(std::string_view bytes, meshio::Format format, const meshio::ReadOptions &options = {})
{
    return outcomeOf([&] {
        switch (format) {
        case meshio::Format::Lwo: return meshio::readLwo(bytes, "t", options);
        case meshio::Format::Json: return meshio::readJson(bytes, "t", options);
        case meshio::Format::Obj: break;
        }
        return meshio::readObj(bytes, "t", options);
    });
}

// Bytes read as a pipe gives them, a few bytes at a time, make the same mesh
// or the same refusal as read at once; only a FORM that claims more bytes
// than there are is refused for whatever its bytes show first, or for its
// early end, instead of for its size.
inline void expectSameInPieces(std::string_view bytes, meshio::Format format, const meshio::ReadOptions &options = {})
{
    Outcome whole = readAtOnce(bytes, format, options);
    for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{4096}}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece) + " bytes");
        Outcome pieces = outcomeOf([&] { return meshio::detail::readInPieces(bytes, format, piece, "t", options); });
        if (whole.error.find("runs past the end of the file") != std::string::npos) {
            EXPECT_FALSE(pieces.mesh) << pieces.error;
            continue;
        }
        EXPECT_EQ(pieces.error, whole.error);
        EXPECT_EQ(pieces.mesh.has_value(), whole.mesh.has_value());
        if (pieces.mesh && whole.mesh) {
            EXPECT_EQ(*pieces.mesh, *whole.mesh);
        }
    }
}

}  // namespace meshtest

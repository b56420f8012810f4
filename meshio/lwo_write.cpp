// Writer of the host's object format: one TAGS with every distinct tag text,
// then per layer LAYR, PNTS and one POLS per run of consecutive polygons of
// one type, each followed by its PTAGs, so that polygon order and with it
// every polygon index survive a round trip.
#include <bit>
#include <unordered_map>

#include "meshio/mesh_check.h"
#include "meshio/meshio.h"

namespace meshio {
namespace {

constexpr size_t maxVertices = 1023;     // ten bits of vertex count
constexpr uint32_t maxIndex = 0xFFFFFF;  // 24 bits of a long VX index

class LwoWriter {
public:
    LwoWriter(const Mesh &mesh, const std::string &name) : mesh_(mesh), name_(name) {}

    std::string write()
    {
        check();
        collectTags();
        out_ += "FORM";
        putU4(0);
        out_ += "LWO2";
        writeTags();
        size_t point = 0, polygon = 0;
        for (uint32_t layer = 0; layer < mesh_.layers.size(); ++layer) writeLayer(layer, point, polygon);
        if (out_.size() - 8 > UINT32_MAX) fail("the mesh needs more than 4 GiB in the host's object format");
        patchU4(4, static_cast<uint32_t>(out_.size() - 8));
        return std::move(out_);
    }

private:
    [[noreturn]] void fail(const std::string &what) const { throw Error(name_ + ": " + what); }

    uint32_t pointLayer(size_t point) const { return mesh_.pointLayers.empty() ? 0 : mesh_.pointLayers[point]; }

    // The format holds points and polygons per layer, so both must come in
    // layer order; reordering them would change every index.
    void check() const
    {
        if (std::string problem = detail::meshProblem(mesh_); !problem.empty()) fail(problem);
        for (size_t i = 1; i < mesh_.points.size(); ++i) {
            if (pointLayer(i) < pointLayer(i - 1)) {
                fail("point " + std::to_string(i) +
                     " comes after a point of a later layer; the host's object "
                     "format needs points in layer order");
            }
        }
        for (size_t i = 0; i < mesh_.polygons.size(); ++i) {
            const Polygon &polygon = mesh_.polygons[i];
            if (i > 0 && polygon.layer < mesh_.polygons[i - 1].layer) {
                fail("polygon " + std::to_string(i) +
                     " comes after a polygon of a later layer; the host's object "
                     "format needs polygons in layer order");
            }
            if (polygon.vertexCount > maxVertices) {
                fail("polygon " + std::to_string(i) + " has " + std::to_string(polygon.vertexCount) +
                     " vertices but the host's object format holds at most 1023 per polygon; write the JSON mesh "
                     "format (.json) instead");
            }
        }
    }

    void collectTags()
    {
        auto add = [this](NameId name) {
            std::optional<std::string_view> text = mesh_.text(name);
            if (text && tagIndex_.emplace(*text, tags_.size()).second) tags_.push_back(*text);
        };
        for (const Polygon &polygon : mesh_.polygons) {
            add(polygon.surface);
            add(polygon.part);
            add(polygon.color);
        }
        if (tags_.size() > 0x10000) {
            fail("the mesh has " + std::to_string(tags_.size()) +
                 " distinct tag texts but the host's object format holds at most 65536");
        }
    }

    void putU2(uint32_t v)
    {
        out_ += static_cast<char>((v >> 8) & 0xFF);
        out_ += static_cast<char>(v & 0xFF);
    }
    void putU4(uint32_t v)
    {
        putU2(v >> 16);
        putU2(v & 0xFFFF);
    }
    void putF4(float f) { putU4(std::bit_cast<uint32_t>(f)); }
    void putVX(uint32_t v)
    {
        if (v < 0xFF00)
            putU2(v);
        else
            putU4(0xFF000000u | v);
    }
    void putS0(std::string_view text)
    {
        out_ += text;
        out_ += '\0';
        if ((text.size() + 1) & 1) out_ += '\0';
    }
    void patchU4(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i) out_[at + static_cast<size_t>(i)] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
    }

    size_t beginChunk(const char *id)
    {
        out_ += id;
        putU4(0);
        return out_.size();
    }
    void endChunk(size_t start)
    {
        size_t size = out_.size() - start;
        if (size > UINT32_MAX) fail("a chunk of the mesh needs more than 4 GiB in the host's object format");
        patchU4(start - 4, static_cast<uint32_t>(size));
        if (size & 1) out_ += '\0';
    }

    void writeTags()
    {
        size_t chunk = beginChunk("TAGS");
        for (std::string_view tag : tags_) putS0(tag);
        endChunk(chunk);
    }

    void writeLayer(uint32_t layer, size_t &point, size_t &polygon)
    {
        size_t chunk = beginChunk("LAYR");
        putU2(mesh_.layers[layer].number);
        putU2(0);  // flags
        putF4(0.0f);
        putF4(0.0f);
        putF4(0.0f);
        putS0(mesh_.layers[layer].name);
        endChunk(chunk);

        size_t pointBase = point;
        chunk = beginChunk("PNTS");
        for (; point < mesh_.points.size() && pointLayer(point) == layer; ++point) {
            if (point - pointBase > maxIndex) {
                fail("layer " + std::to_string(layer) +
                     " has more than 16777216 points, more than the host's "
                     "object format can index");
            }
            for (float c : mesh_.points[point]) putF4(c);
        }
        endChunk(chunk);

        while (polygon < mesh_.polygons.size() && mesh_.polygons[polygon].layer == layer) {
            size_t first = polygon;
            do {
                ++polygon;
            } while (polygon < mesh_.polygons.size() && polygon - first <= maxIndex &&
                     sameRun(mesh_.polygons[first], mesh_.polygons[polygon]));
            writeRun(first, polygon, pointBase);
        }
    }

    static bool sameRun(const Polygon &a, const Polygon &b) { return a.layer == b.layer && a.type == b.type; }

    void writeRun(size_t first, size_t last, size_t pointBase)
    {
        const Polygon &head = mesh_.polygons[first];
        size_t chunk = beginChunk("POLS");
        putU4(head.type);
        for (size_t i = first; i < last; ++i) {
            auto vertices = mesh_.verticesOf(i);
            putU2(static_cast<uint32_t>(vertices.size()));
            for (uint32_t v : vertices) putVX(static_cast<uint32_t>(v - pointBase));
        }
        endChunk(chunk);
        writePolygonTags("SURF", &Polygon::surface, first, last);
        writePolygonTags("PART", &Polygon::part, first, last);
        writePolygonTags("COLR", &Polygon::color, first, last);
    }

    void writePolygonTags(const char *type, NameId Polygon::*field, size_t first, size_t last)
    {
        size_t chunk = 0;
        for (size_t i = first; i < last; ++i) {
            std::optional<std::string_view> text = mesh_.text(mesh_.polygons[i].*field);
            if (!text) continue;
            if (chunk == 0) {
                chunk = beginChunk("PTAG");
                out_ += type;
            }
            putVX(static_cast<uint32_t>(i - first));
            putU2(static_cast<uint32_t>(tagIndex_.at(*text)));
        }
        if (chunk != 0) endChunk(chunk);
    }

    const Mesh &mesh_;
    const std::string &name_;
    std::vector<std::string_view> tags_;
    std::unordered_map<std::string_view, size_t> tagIndex_;
    std::string out_;
};

}  // namespace

std::string writeLwo(const Mesh &mesh, const std::string &name) { return LwoWriter(mesh, name).write(); }

}  // namespace meshio

// Reader of the host's object format: one IFF FORM of type LWO2 holding
// chunks, big-endian throughout. The whole file is in memory; a cursor walks
// it and every read is checked against the end of the chunk it belongs to.
#include <bit>
#include <cstring>
#include <optional>

#include "meshio/meshio.h"

namespace meshio {
namespace {

constexpr uint32_t id4(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

std::string idText(uint32_t id) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = char((id >> shift) & 0xFF);
        text += (c >= 0x20 && c <= 0x7E) ? c : '?';
    }
    return text;
}

bool isAsciiId(uint32_t id) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        uint32_t c = (id >> shift) & 0xFF;
        if (c < 0x20 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

// The layer being read: where its points start in Mesh::points, and the
// polygons of the POLS chunk read last in it (the ones a PTAG refers to).
struct LayerState {
    uint32_t pointBase = 0;
    std::optional<size_t> polsFirst;
    size_t polsCount = 0;
};

class LwoReader {
public:
    LwoReader(const uint8_t *data, size_t size, const std::string &name, const Progress &progress)
        : data_(data), size_(size), name_(name), progress_(progress) {}

    Mesh read() {
        readForm();
        if (mesh_.layers.empty()) {
            mesh_.layers.push_back(Layer{});
        }
        if (progress_) {
            progress_(1.0);
        }
        return std::move(mesh_);
    }

private:
    [[noreturn]] void fail(size_t at, const std::string &what) const {
        throw Error(name_ + ": byte " + std::to_string(at) + ": " + what);
    }

    uint16_t u2(size_t at) const { return uint16_t((data_[at] << 8) | data_[at + 1]); }
    uint32_t u4(size_t at) const {
        return (uint32_t(data_[at]) << 24) | (uint32_t(data_[at + 1]) << 16) | (uint32_t(data_[at + 2]) << 8) |
               uint32_t(data_[at + 3]);
    }
    float f4(size_t at) const { return std::bit_cast<float>(u4(at)); }

    // A VX index at pos, within a chunk ending at end; advances pos.
    std::optional<uint32_t> vx(size_t &pos, size_t end) const {
        if (end - pos < 2) {
            return std::nullopt;
        }
        if (data_[pos] != 0xFF) {
            uint32_t value = u2(pos);
            pos += 2;
            return value;
        }
        if (end - pos < 4) {
            return std::nullopt;
        }
        uint32_t value = u4(pos) & 0x00FFFFFF;
        pos += 4;
        return value;
    }

    // An S0 string at pos within [pos, end): up to its NUL, then the pad byte
    // that keeps its length even (tolerated missing at the chunk's end).
    std::string s0(size_t &pos, size_t end, const char *what) const {
        const void *nul = std::memchr(data_ + pos, 0, end - pos);
        if (nul == nullptr) {
            fail(pos, std::string(what) + " has no terminating NUL before the end of its chunk");
        }
        size_t length = size_t(static_cast<const uint8_t *>(nul) - (data_ + pos));
        std::string text(reinterpret_cast<const char *>(data_ + pos), length);
        size_t stored = length + 1;
        stored += stored & 1;
        pos = std::min(end, pos + stored);
        return text;
    }

    void readForm() {
        if (size_ < 12) {
            fail(0, "too short for a FORM header (" + std::to_string(size_) + " bytes)");
        }
        if (u4(0) != id4("FORM")) {
            fail(0, "not an IFF FORM file");
        }
        if (u4(8) != id4("LWO2")) {
            fail(8, "a FORM of type '" + idText(u4(8)) + "', not LWO2");
        }
        uint64_t formSize = u4(4);
        if (formSize < 4) {
            fail(4, "FORM size " + std::to_string(formSize) + " is too small to hold its type");
        }
        if (formSize > size_ - 8) {
            fail(4, "FORM size " + std::to_string(formSize) + " runs past the end of the file (" +
                        std::to_string(size_) + " bytes)");
        }
        readChunks(12, size_t(8 + formSize));
    }

    void readChunks(size_t pos, size_t end) {
        while (pos < end) {
            if (end - pos < 8) {
                fail(pos, "truncated chunk header (" + std::to_string(end - pos) + " bytes left in the FORM)");
            }
            uint32_t id = u4(pos);
            uint64_t chunkSize = u4(pos + 4);
            size_t start = pos + 8;
            if (chunkSize > end - start) {
                fail(pos, idText(id) + " chunk size " + std::to_string(chunkSize) +
                              " runs past the end of the FORM (byte " + std::to_string(end) + ")");
            }
            size_t chunkEnd = start + size_t(chunkSize);
            readChunk(id, pos, start, chunkEnd);
            pos = chunkEnd + (chunkSize & 1);
            reportProgress(pos);
        }
    }

    void readChunk(uint32_t id, size_t header, size_t start, size_t end) {
        switch (id) {
        case id4("TAGS"): readTags(start, end); break;
        case id4("LAYR"): readLayer(header, start, end); break;
        case id4("PNTS"): readPoints(header, start, end); break;
        case id4("POLS"): readPolygons(header, start, end); break;
        case id4("PTAG"): readPolygonTags(header, start, end); break;
        default: break;  // SURF, VMAP, BBOX, CLIP and the rest: not needed here
        }
    }

    void reportProgress(size_t pos) {
        if (progress_ && size_ > 0) {
            progress_(double(std::min(pos, size_)) / double(size_));  // a last pad byte may be missing
        }
    }

    LayerState &currentLayer() {
        if (mesh_.layers.empty()) {
            mesh_.layers.push_back(Layer{});
            layer_ = LayerState{};
        }
        return layer_;
    }

    void readTags(size_t pos, size_t end) {
        while (pos < end) {
            tags_.push_back(s0(pos, end, "TAGS string"));
        }
    }

    void readLayer(size_t header, size_t pos, size_t end) {
        if (end - pos < 16) {
            fail(header, "LAYR chunk of " + std::to_string(end - pos) + " bytes is too short (16 at least)");
        }
        Layer layer;
        layer.number = u2(pos);
        pos += 16;  // number, flags, pivot
        if (pos < end) {
            layer.name = s0(pos, end, "LAYR name");
        }
        mesh_.layers.push_back(std::move(layer));
        layer_ = LayerState{};
        layer_.pointBase = uint32_t(mesh_.points.size());
    }

    template <typename T>
    static void grow(std::vector<T> &values, size_t more) {
        size_t needed = values.size() + more;
        if (needed > values.capacity()) {
            values.reserve(std::max(needed, values.capacity() * 2));
        }
    }

    void readPoints(size_t header, size_t pos, size_t end) {
        if ((end - pos) % 12 != 0) {
            fail(header, "PNTS chunk size " + std::to_string(end - pos) +
                             " is not a whole number of points (12 bytes each)");
        }
        currentLayer();
        size_t count = (end - pos) / 12;
        grow(mesh_.points, count);
        grow(mesh_.pointLayers, count);
        uint32_t layerIndex = uint32_t(mesh_.layers.size() - 1);
        for (; pos < end; pos += 12) {
            mesh_.points.push_back({f4(pos), f4(pos + 4), f4(pos + 8)});
            mesh_.pointLayers.push_back(layerIndex);
        }
    }

    // Counts the polygons of a POLS body so that they are reserved at once,
    // checking that each one is whole.
    size_t countPolygons(size_t pos, size_t end) const {
        size_t count = 0;
        while (pos < end) {
            if (end - pos < 2) {
                fail(pos, "POLS polygon " + std::to_string(count) + " is truncated");
            }
            size_t vertexCount = u2(pos) & 0x03FF;
            size_t at = pos;
            pos += 2;
            for (size_t i = 0; i < vertexCount; ++i) {
                if (!vx(pos, end)) {
                    fail(at, "POLS polygon " + std::to_string(count) + " is truncated (vertex " + std::to_string(i) +
                                 " of " + std::to_string(vertexCount) + ")");
                }
            }
            ++count;
        }
        return count;
    }

    void readPolygons(size_t header, size_t pos, size_t end) {
        if (end - pos < 4) {
            fail(header, "POLS chunk too short to hold its type");
        }
        uint32_t type = u4(pos);
        if (!isAsciiId(type)) {
            fail(pos, "POLS type is not four ASCII characters");
        }
        pos += 4;
        LayerState &layer = currentLayer();
        uint32_t layerIndex = uint32_t(mesh_.layers.size() - 1);
        size_t layerPoints = mesh_.points.size() - layer.pointBase;
        size_t count = countPolygons(pos, end);
        grow(mesh_.polygons, count);
        layer.polsFirst = mesh_.polygons.size();
        layer.polsCount = count;

        PolygonType kind = type == id4("FACE")   ? PolygonType::Face
                           : type == id4("PTCH") ? PolygonType::Patch
                                                 : PolygonType::Other;
        std::string otherType = kind == PolygonType::Other ? idText(type) : std::string();
        for (size_t index = 0; index < count; ++index) {
            size_t at = pos;
            size_t vertexCount = u2(pos) & 0x03FF;
            pos += 2;
            if (vertexCount == 0) {
                fail(at, "POLS polygon " + std::to_string(index) + " has no vertices");
            }
            Polygon &polygon = mesh_.polygons.emplace_back();
            polygon.type = kind;
            polygon.otherType = otherType;
            polygon.layer = layerIndex;
            polygon.vertices.resize(vertexCount);
            for (size_t i = 0; i < vertexCount; ++i) {
                size_t vertexAt = pos;
                uint32_t local = *vx(pos, end);  // whole: countPolygons checked it
                if (local >= layerPoints) {
                    fail(vertexAt, "POLS polygon " + std::to_string(index) + " names point " +
                                       std::to_string(local) + " but its layer has " +
                                       std::to_string(layerPoints) + " points");
                }
                polygon.vertices[i] = layer.pointBase + local;
            }
            if ((index & 0xFFFF) == 0xFFFF) {
                reportProgress(pos);
            }
        }
    }

    void readPolygonTags(size_t header, size_t pos, size_t end) {
        if (end - pos < 4) {
            fail(header, "PTAG chunk too short to hold its type");
        }
        uint32_t type = u4(pos);
        std::optional<std::string> Polygon::*field = type == id4("SURF")   ? &Polygon::surface
                                                     : type == id4("PART") ? &Polygon::part
                                                     : type == id4("COLR") ? &Polygon::color
                                                                           : nullptr;
        if (field == nullptr) {
            return;  // smoothing groups and other tag types: not needed here
        }
        pos += 4;
        const std::string kind = "PTAG " + idText(type);
        const LayerState &layer = currentLayer();
        while (pos < end) {
            size_t at = pos;
            std::optional<uint32_t> polygon = vx(pos, end);
            if (!polygon || end - pos < 2) {
                fail(at, kind + " pair is truncated");
            }
            size_t tagAt = pos;
            uint16_t tag = u2(pos);
            pos += 2;
            if (!layer.polsFirst) {
                fail(at, kind + " names polygon " + std::to_string(*polygon) +
                             " but no POLS chunk comes before it in its layer");
            }
            if (*polygon >= layer.polsCount) {
                fail(at, kind + " names polygon " + std::to_string(*polygon) + " but the POLS chunk before it has " +
                             std::to_string(layer.polsCount) + " polygons");
            }
            if (tag >= tags_.size()) {
                fail(tagAt, kind + " names tag " + std::to_string(tag) + " but TAGS holds " +
                                 std::to_string(tags_.size()) + " strings");
            }
            countTagBytes(at, tags_[tag]);
            mesh_.polygons[*layer.polsFirst + *polygon].*field = tags_[tag];
        }
    }

    // Each polygon holds its own copy of its tag texts: a long text named by
    // many four-byte pairs would take far more memory than the file is
    // long. Short texts live inside the string itself and are not counted.
    void countTagBytes(size_t at, const std::string &text) {
        if (text.size() <= 15) {
            return;
        }
        tagBytes_ += text.size();
        if (tagBytes_ > 64 * uint64_t(size_) + (uint64_t(1) << 24)) {
            fail(at, "the tag texts of the polygons add up to more than 64 times the file's length");
        }
    }

    const uint8_t *data_;
    size_t size_;
    uint64_t tagBytes_ = 0;
    const std::string &name_;
    const Progress &progress_;
    Mesh mesh_;
    LayerState layer_;
    std::vector<std::string> tags_;
};

}  // namespace

Mesh readLwo(const uint8_t *data, size_t size, const std::string &name, const Progress &progress) {
    return LwoReader(data, size, name, progress).read();
}

}  // namespace meshio

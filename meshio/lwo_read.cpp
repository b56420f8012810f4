// Reader of the host's object format: one IFF FORM of type LWO2 holding
// chunks, big-endian throughout (the older LWOB goes to lwob_read.cpp). The bytes are read once, front to back, a
// block at a time; every read is checked against the end of the chunk it
// belongs to, and the mesh's arrays are filled as the chunks go by.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

#include "meshio/big_endian.h"
#include "meshio/build.h"
#include "meshio/input.h"
#include "meshio/meshio.h"
#include "meshio/text.h"

namespace meshio {
namespace {

using detail::Input;
using detail::u2At;
using detail::u4At;

bool isAsciiId(uint32_t id)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        uint32_t c = (id >> shift) & 0xFF;
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

// The most bytes one polygon of a POLS chunk takes: its vertex count and
// 1023 long indices.
constexpr size_t largestPolygon = 2 + 4 * 1023;

// The layer being read: where its points start in Mesh::points, and the
// polygons of the POLS chunk read last in it (the ones a PTAG refers to).
struct LayerState {
    uint32_t pointBase = 0;
    std::optional<size_t> polsFirst;
    size_t polsCount = 0;
};

class LwoReader {
public:
    explicit LwoReader(Input &in)
        : in_(in), limits_(in.limits()), names_(mesh_, in.limits(), [this](Limits::Kind kind, const std::string &what) {
              failLimit(in_.offset(), kind, what);
          })
    {
    }

    Mesh read()
    {
        readForm();
        if (mesh_.layers.empty()) mesh_.layers.push_back(Layer{});
        in_.finish();
        return std::move(mesh_);
    }

private:
    [[noreturn]] void fail(uint64_t at, const std::string &what) const
    {
        throw Error(in_.name() + ": byte " + std::to_string(at) + ": " + what);
    }
    [[noreturn]] void failLimit(uint64_t at, Limits::Kind kind, const std::string &what) const
    {
        throw LimitError(in_.name() + ": byte " + std::to_string(at) + ": " + what, kind);
    }
    [[noreturn]] void endedEarly() const
    {
        fail(in_.offset(in_.end),
             "the file ends inside the FORM, which claims " + std::to_string(formEnd_) + " bytes with its header");
    }

    // n bytes (a few) at hand, or the file ends early.
    const char *take(size_t n)
    {
        if (!in_.have(n)) endedEarly();
        const char *at = in_.p;
        in_.p += n;
        return at;
    }
    uint16_t u2() { return u2At(take(2)); }
    uint32_t u4() { return u4At(take(4)); }

    void skip(uint64_t n)
    {
        if (!in_.skip(n)) endedEarly();
    }

    uint64_t left(uint64_t chunkEnd) const { return chunkEnd - in_.offset(); }

    // A VX index within a chunk ending at chunkEnd, or nullopt when the
    // chunk ends first.
    std::optional<uint32_t> vx(uint64_t chunkEnd)
    {
        uint64_t room = left(chunkEnd);
        if (room < 2) return std::nullopt;
        if (!in_.have(2)) endedEarly();
        if (static_cast<uint8_t>(*in_.p) != 0xFF) return u2();
        if (room < 4) return std::nullopt;
        return u4() & 0x00FFFFFF;
    }

    // An S0 string within a chunk: its bytes up to the NUL go to out, then
    // the pad byte that keeps its length even (tolerated missing at the
    // chunk's end). Long strings come in pieces; text counts them.
    void s0(uint64_t chunkEnd, const char *what, std::string &out, uint64_t room)
    {
        uint64_t start = in_.offset();
        while (true) {
            if (in_.p == in_.end && left(chunkEnd) > 0 && !in_.more()) endedEarly();
            const char *stop = in_.p + std::min<uint64_t>(static_cast<uint64_t>(in_.end - in_.p), left(chunkEnd));
            const char *nul = static_cast<const char *>(std::memchr(in_.p, 0, static_cast<size_t>(stop - in_.p)));
            const char *last = nul != nullptr ? nul : stop;
            if (static_cast<uint64_t>(last - in_.p) > room)
                failLimit(start, Limits::NameBytes, detail::pastLimit(limits_, Limits::NameBytes));
            room -= static_cast<uint64_t>(last - in_.p);
            out.append(in_.p, last);
            in_.p = last;
            if (nul != nullptr) break;
            if (left(chunkEnd) == 0)
                fail(start, std::string(what) + " has no terminating NUL before the end of its chunk");
        }
        uint64_t stored = in_.offset() + 1 - start;
        skip(std::min<uint64_t>(1 + (stored & 1), left(chunkEnd)));
    }

    void readForm()
    {
        if (!in_.have(12)) fail(0, "too short for a FORM header (" + std::to_string(in_.end - in_.p) + " bytes)");
        if (u4At(in_.p) != typeCode("FORM")) fail(0, "not an IFF FORM file");
        if (u4At(in_.p + 8) != typeCode("LWO2")) {
            fail(8, "a FORM of type '" + typeText(u4At(in_.p + 8)) +
                        "', not one of the object formats read (LWO2 and the older LWOB); save it from the host "
                        "as LWO2");
        }
        formEnd_ = formEndOf(in_, [this](uint64_t at, const std::string &what) { fail(at, what); });
        in_.p += 12;
        readChunks();
    }

    void readChunks()
    {
        for (uint64_t pos = in_.offset(); pos < formEnd_; pos = in_.offset()) {
            if (formEnd_ - pos < 8) {
                if (!in_.have(static_cast<size_t>(formEnd_ - pos))) endedEarly();
                fail(pos, "truncated chunk header (" + std::to_string(formEnd_ - pos) + " bytes left in the FORM)");
            }
            uint32_t id = u4();
            uint64_t chunkSize = u4();
            uint64_t start = pos + 8;
            if (chunkSize > formEnd_ - start) {
                fail(pos, typeText(id) + " chunk size " + std::to_string(chunkSize) +
                              " runs past the end of the FORM (byte " + std::to_string(formEnd_) + ")");
            }
            uint64_t chunkEnd = start + chunkSize;
            readChunk(id, pos, chunkEnd);
            skip(left(chunkEnd));
            if ((chunkSize & 1) && chunkEnd < formEnd_) skip(1);  // the pad byte; a last one may be missing
        }
    }

    void readChunk(uint32_t id, uint64_t header, uint64_t end)
    {
        switch (id) {
        case typeCode("TAGS"): readTags(end); break;
        case typeCode("LAYR"): readLayer(header, end); break;
        case typeCode("PNTS"): readPoints(header, end); break;
        case typeCode("POLS"): readPolygons(header, end); break;
        case typeCode("PTAG"): readPolygonTags(header, end); break;
        default: break;  // SURF, VMAP, BBOX, CLIP and the rest: not needed here
        }
    }

    LayerState &currentLayer(uint64_t at)
    {
        if (mesh_.layers.empty()) addLayer(at, Layer{});
        return layer_;
    }

    void addLayer(uint64_t at, Layer layer)
    {
        if (mesh_.layers.size() >= limits_[Limits::Layers])
            failLimit(at, Limits::Layers, detail::pastLimit(limits_, Limits::Layers));
        mesh_.layers.push_back(std::move(layer));
        layer_ = LayerState{};
        layer_.pointBase = static_cast<uint32_t>(mesh_.points.size());
    }

    // The strings are kept as they stand, one after another; a polygon's
    // tag becomes a name of the mesh when a PTAG first names it.
    void readTags(uint64_t end)
    {
        while (left(end) > 0) {
            uint64_t at = in_.offset();
            if (tagStarts_.size() >= limits_[Limits::Names])
                failLimit(at, Limits::Names, detail::pastLimit(limits_, Limits::Names));
            tagStarts_.push_back(tagBytes_.size());
            s0(end, "TAGS string", tagBytes_, limits_[Limits::NameBytes] - tagBytes_.size());
            tagIds_.push_back(noName);
        }
    }

    NameId tagName(uint16_t tag)
    {
        if (tagIds_[tag] == noName) {
            size_t first = tagStarts_[tag];
            size_t last = static_cast<size_t>(tag) + 1 < tagStarts_.size() ? tagStarts_[tag + 1] : tagBytes_.size();
            tagIds_[tag] = names_(std::string_view(tagBytes_).substr(first, last - first));
        }
        return tagIds_[tag];
    }

    void readLayer(uint64_t header, uint64_t end)
    {
        if (left(end) < 16)
            fail(header, "LAYR chunk of " + std::to_string(left(end)) + " bytes is too short (16 at least)");
        Layer layer;
        layer.number = u2();
        skip(14);  // flags, pivot
        if (left(end) > 0) s0(end, "LAYR name", layer.name, limits_[Limits::NameBytes]);
        addLayer(header, std::move(layer));
    }

    void readPoints(uint64_t header, uint64_t end)
    {
        uint64_t size = left(end);
        if (size % 12 != 0) {
            fail(header,
                 "PNTS chunk size " + std::to_string(size) + " is not a whole number of points (12 bytes each)");
        }
        currentLayer(header);
        uint64_t count = size / 12;
        if (count > limits_[Limits::Points] - mesh_.points.size()) {
            failLimit(header, Limits::Points,
                      "PNTS chunk of " + std::to_string(count) +
                          " points: " + detail::pastLimit(limits_, Limits::Points));
        }
        if (sizesKnown_) {
            detail::reserveMore(mesh_.points, count);
            detail::reserveMore(mesh_.pointLayers, count);
        }
        const uint32_t layerIndex = static_cast<uint32_t>(mesh_.layers.size() - 1);
        while (count > 0) {
            if (!in_.have(12)) endedEarly();
            size_t batch = static_cast<size_t>(std::min<uint64_t>(count, static_cast<uint64_t>(in_.end - in_.p) / 12));
            for (size_t i = 0; i < batch; ++i, in_.p += 12) {
                std::array<float, 3> xyz = {std::bit_cast<float>(u4At(in_.p)), std::bit_cast<float>(u4At(in_.p + 4)),
                                            std::bit_cast<float>(u4At(in_.p + 8))};
                for (int k = 0; k < 3; ++k) {
                    if (!std::isfinite(xyz[static_cast<size_t>(k)])) {
                        fail(in_.offset() + 4 * static_cast<uint64_t>(k),
                             "PNTS point " + std::to_string(mesh_.points.size() - layer_.pointBase) +
                                 " has the coordinate " + std::to_string(xyz[static_cast<size_t>(k)]) +
                                 ", which is not a finite number");
                    }
                }
                mesh_.points.push_back(xyz);
            }
            mesh_.pointLayers.resize(mesh_.points.size(), layerIndex);
            count -= batch;
        }
    }

    void readPolygons(uint64_t header, uint64_t end)
    {
        if (left(end) < 4) fail(header, "POLS chunk too short to hold its type");
        uint64_t typeAt = in_.offset();
        uint32_t type = u4();
        if (!isAsciiId(type)) fail(typeAt, "POLS type is not four ASCII characters");
        LayerState &layer = currentLayer(header);
        const uint32_t layerIndex = static_cast<uint32_t>(mesh_.layers.size() - 1);
        const uint32_t layerPoints = static_cast<uint32_t>(mesh_.points.size() - layer.pointBase);
        layer.polsFirst = mesh_.polygons.size();
        reserveFor(left(end), layerPoints, typeAt - 8);
        size_t index = 0;
        while (left(end) > 0) readPolygon(end, index++, type, layerIndex, layerPoints);
        layer.polsCount = mesh_.polygons.size() - *layer.polsFirst;
    }

    // Room for a POLS body of that many bytes as quads take it (ten bytes
    // each, or eighteen when the layer has points past the short indices,
    // and an eighth more),
    // and once polygons have been read, for as many more as the rest of the
    // FORM holds at the rate of the file so far (its later POLS chunks and
    // their tags): then a file of many chunks grows its arrays about once.
    // Not for a pipe, whose chunks may claim more than it holds.
    void reserveFor(uint64_t bytes, uint32_t layerPoints, uint64_t header)
    {
        if (!sizesKnown_) return;
        const uint64_t quadBytes = layerPoints > 0xFF00 ? 18 : 10;
        uint64_t polygons = bytes / quadBytes + bytes / quadBytes / 8;  // an eighth more: some indices are short
        uint64_t vertices = polygons * 4;
        if (!mesh_.polygons.empty() && header > firstPols_) {
            const double perPolygon =
                static_cast<double>(header - firstPols_) / static_cast<double>(mesh_.polygons.size());
            const double vertexShare =
                static_cast<double>(mesh_.vertices.size()) / static_cast<double>(mesh_.polygons.size());
            polygons = std::max<uint64_t>(polygons,
                                          static_cast<uint64_t>(static_cast<double>(formEnd_ - header) / perPolygon));
            vertices = std::max<uint64_t>(vertices, static_cast<uint64_t>(static_cast<double>(polygons) * vertexShare));
        } else if (mesh_.polygons.empty()) {
            firstPols_ = header;
        }
        detail::reserveMore(mesh_.polygons,
                            std::min<uint64_t>(polygons, limits_[Limits::Polygons] - mesh_.polygons.size()));
        detail::reserveMore(mesh_.vertices,
                            std::min<uint64_t>(vertices, limits_[Limits::Vertices] - mesh_.vertices.size()));
    }

    void readPolygon(uint64_t end, size_t index, uint32_t type, uint32_t layerIndex, uint32_t layerPoints)
    {
        // The whole polygon at hand, so that its bytes are read straight.
        uint64_t room = std::min<uint64_t>(largestPolygon, left(end));
        if (!in_.have(static_cast<size_t>(room))) endedEarly();
        const char *at = in_.p;
        const char *stop = in_.p + room;
        const uint64_t polygonAt = in_.offset();
        if (stop - at < 2) fail(polygonAt, "POLS polygon " + std::to_string(index) + " is truncated");
        const uint32_t count = u2At(at) & 0x03FF;  // the top six bits are flags
        at += 2;
        if (count == 0) fail(polygonAt, "POLS polygon " + std::to_string(index) + " has no vertices");
        if (mesh_.polygons.size() >= limits_[Limits::Polygons])
            failLimit(polygonAt, Limits::Polygons, detail::pastLimit(limits_, Limits::Polygons));
        if (count > limits_[Limits::Vertices] - mesh_.vertices.size())
            failLimit(polygonAt, Limits::Vertices, detail::pastLimit(limits_, Limits::Vertices));
        const uint32_t first = static_cast<uint32_t>(mesh_.vertices.size());
        for (uint32_t i = 0; i < count; ++i) {
            const char *vertexAt = at;
            uint32_t local = 0;
            if (stop - at >= 2 && static_cast<uint8_t>(*at) != 0xFF) {
                local = u2At(at);
                at += 2;
            } else if (stop - at >= 4 && static_cast<uint8_t>(*at) == 0xFF) {
                local = u4At(at) & 0x00FFFFFF;
                at += 4;
            } else {
                fail(polygonAt, "POLS polygon " + std::to_string(index) + " is truncated (vertex " + std::to_string(i) +
                                    " of " + std::to_string(count) + ")");
            }
            if (local >= layerPoints) {
                fail(in_.offset(vertexAt), "POLS polygon " + std::to_string(index) + " names point " +
                                               std::to_string(local) + " but its layer has " +
                                               std::to_string(layerPoints) + " points");
            }
            mesh_.vertices.push_back(layer_.pointBase + local);
        }
        in_.p = at;
        mesh_.polygons.push_back(Polygon{first, count, type, layerIndex});
    }

    void readPolygonTags(uint64_t header, uint64_t end)
    {
        if (left(end) < 4) fail(header, "PTAG chunk too short to hold its type");
        uint32_t type = u4();
        NameId Polygon::*field = type == typeCode("SURF")   ? &Polygon::surface
                                 : type == typeCode("PART") ? &Polygon::part
                                 : type == typeCode("COLR") ? &Polygon::color
                                                            : nullptr;
        if (field == nullptr) return;  // smoothing groups and other tag types: not needed here
        const std::string kind = "PTAG " + typeText(type);
        const LayerState &layer = currentLayer(header);
        while (left(end) > 0) {
            uint64_t at = in_.offset();
            std::optional<uint32_t> polygon = vx(end);
            if (!polygon || left(end) < 2) fail(at, kind + " pair is truncated");
            uint64_t tagAt = in_.offset();
            uint16_t tag = u2();
            if (!layer.polsFirst) {
                fail(at, kind + " names polygon " + std::to_string(*polygon) +
                             " but no POLS chunk comes before it in its layer");
            }
            if (*polygon >= layer.polsCount) {
                fail(at, kind + " names polygon " + std::to_string(*polygon) + " but the POLS chunk before it has " +
                             std::to_string(layer.polsCount) + " polygons");
            }
            if (tag >= tagStarts_.size()) {
                fail(tagAt, kind + " names tag " + std::to_string(tag) + " but TAGS holds " +
                                std::to_string(tagStarts_.size()) + " strings");
            }
            mesh_.polygons[*layer.polsFirst + *polygon].*field = tagName(tag);
        }
    }

    Input &in_;
    const Limits &limits_;
    Mesh mesh_;
    detail::NameIndex names_;
    uint64_t formEnd_ = 0;
    // The input's size is known and the FORM checked against it, so that
    // room can be reserved for what its chunks claim to hold.
    const bool sizesKnown_ = in_.size().has_value();
    uint64_t firstPols_ = 0;  // where the first POLS chunk with polygons starts
    LayerState layer_;
    std::string tagBytes_;           // the TAGS strings, one after another
    std::vector<size_t> tagStarts_;  // where each starts in tagBytes_
    std::vector<NameId> tagIds_;     // its name in the mesh, once a PTAG names it
};

}  // namespace

namespace detail {

Mesh readLwo(Input &in)
{
    if (in.have(12) && std::memcmp(in.p, "FORM", 4) == 0 && std::memcmp(in.p + 8, "LWOB", 4) == 0) return readLwob(in);
    return LwoReader(in).read();
}

}  // namespace detail

Mesh readLwo(std::string_view bytes, const std::string &name, const ReadOptions &options)
{
    Input in(bytes, name, options);
    return detail::readLwo(in);
}

}  // namespace meshio

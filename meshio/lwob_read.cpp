// Reader of the host's older object format: one IFF FORM of type LWOB,
// big-endian throughout. What it holds maps onto the mesh as it is: the
// points (PNTS), the surface names (SRFS) and the polygons (POLS), each
// with the surface it names; a polygon's detail polygons follow it as
// polygons of their own. The format has no layers, parts or sketch
// colours: the mesh has one layer, every polygon is a FACE. Other chunks
// (curves, surface definitions) are passed over.
//
// A POLS polygon is a U2 vertex count, that many U2 point indices and an
// I2 surface index counting from 1; a negative one is the surface of a
// polygon whose detail polygons follow: a U2 count, then the detail
// polygons in the same form, with surfaces of their own and no details.
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

#include "meshio/big_endian.h"
#include "meshio/build.h"
#include "meshio/input.h"
#include "meshio/meshio.h"

namespace meshio {
namespace {

using detail::Input;
using detail::u2At;
using detail::u4At;

// The most vertices a polygon of the current format holds, which a mesh
// read from the older one is written in.
constexpr uint32_t largestPolygon = 1023;

// A polygon's surface, named by its index in SRFS, which may come after it.
struct SurfaceUse {
    size_t polygon;
    uint16_t surface;  // from 1
    uint64_t at;       // the byte of its index, for the message
};

class LwobReader {
public:
    explicit LwobReader(Input &in)
        : in_(in), limits_(in.limits()), names_(mesh_, in.limits(), [this](Limits::Kind kind, const std::string &what) {
              throw LimitError(in_.name() + ": byte " + std::to_string(in_.offset()) + ": " + what, kind);
          })
    {
    }

    Mesh read()
    {
        readForm();
        nameSurfaces();
        mesh_.pointLayers.assign(mesh_.points.size(), 0);
        mesh_.layers.push_back(Layer{});
        in_.finish();
        return std::move(mesh_);
    }

private:
    [[noreturn]] void fail(uint64_t at, const std::string &what) const
    {
        throw Error(in_.name() + ": byte " + std::to_string(at) + ": " + what);
    }
    [[noreturn]] void failLimit(uint64_t at, Limits::Kind kind) const
    {
        throw LimitError(in_.name() + ": byte " + std::to_string(at) + ": " + detail::pastLimit(limits_, kind), kind);
    }
    [[noreturn]] void endedEarly() const
    {
        fail(in_.offset(in_.end),
             "the file ends inside the FORM, which claims " + std::to_string(formEnd_) + " bytes with its header");
    }

    // The next n bytes of a chunk, at most its end, whole: copied out a
    // block at a time, so that a chunk of any size is read.
    std::string take(uint64_t n)
    {
        std::string bytes;
        while (bytes.size() < n) {
            if (in_.p == in_.end && !in_.more()) endedEarly();
            size_t step =
                static_cast<size_t>(std::min<uint64_t>(n - bytes.size(), static_cast<uint64_t>(in_.end - in_.p)));
            bytes.append(in_.p, step);
            in_.p += step;
        }
        return bytes;
    }

    void readForm()
    {
        if (!in_.have(12)) fail(0, "too short for a FORM header (" + std::to_string(in_.end - in_.p) + " bytes)");
        formEnd_ = formEndOf(in_, [this](uint64_t at, const std::string &what) { fail(at, what); });
        in_.p += 12;
        for (uint64_t at = in_.offset(); at < formEnd_; at = in_.offset()) {
            if (formEnd_ - at < 8) {
                take(formEnd_ - at);
                fail(at, "truncated chunk header (" + std::to_string(formEnd_ - at) + " bytes left in the FORM)");
            }
            std::string header = take(8);
            uint32_t id = u4At(header.data());
            uint64_t size = u4At(header.data() + 4);
            if (size > formEnd_ - at - 8) {
                fail(at, typeText(id) + " chunk size " + std::to_string(size) +
                             " runs past the end of the FORM (byte " + std::to_string(formEnd_) + ")");
            }
            readChunk(id, at, size);
            if ((size & 1) && in_.offset() < formEnd_) take(1);  // the pad byte; a last one may be missing
        }
    }

    void readChunk(uint32_t id, uint64_t at, uint64_t size)
    {
        if (id != typeCode("PNTS") && id != typeCode("SRFS") && id != typeCode("POLS")) {
            skip(size);  // CRVS, SURF and the rest: not needed here
            return;
        }
        std::string body = take(size);
        const uint64_t start = at + 8;
        if (id == typeCode("PNTS")) readPoints(body, at, start);
        if (id == typeCode("SRFS")) readSurfaces(body, start);
        if (id == typeCode("POLS")) readPolygons(body, start);
    }

    void skip(uint64_t n)
    {
        if (!in_.skip(n)) endedEarly();
    }

    void readPoints(const std::string &body, uint64_t header, uint64_t start)
    {
        if (body.size() % 12 != 0) {
            fail(header,
                 "PNTS chunk size " + std::to_string(body.size()) + " is not a whole number of points (12 bytes each)");
        }
        if (body.size() / 12 > limits_[Limits::Points] - mesh_.points.size()) failLimit(header, Limits::Points);
        for (size_t i = 0; i < body.size(); i += 12) {
            std::array<float, 3> xyz{};
            for (size_t k = 0; k < 3; ++k) {
                xyz[k] = std::bit_cast<float>(u4At(body.data() + i + 4 * k));
                if (!std::isfinite(xyz[k])) {
                    fail(start + i + 4 * k, "PNTS point " + std::to_string(mesh_.points.size()) +
                                                " has the coordinate " + std::to_string(xyz[k]) +
                                                ", which is not a finite number");
                }
            }
            mesh_.points.push_back(xyz);
        }
    }

    // S0 strings filling the chunk; the last one's pad byte may be missing.
    void readSurfaces(const std::string &body, uint64_t start)
    {
        for (size_t i = 0; i < body.size();) {
            const char *nul = static_cast<const char *>(std::memchr(body.data() + i, 0, body.size() - i));
            if (nul == nullptr) fail(start + i, "SRFS name has no terminating NUL before the end of its chunk");
            size_t length = static_cast<size_t>(nul - (body.data() + i));
            surfaces_.push_back(names_(std::string_view(body.data() + i, length)));
            i += length + 1 + ((length + 1) & 1);
        }
    }

    void readPolygons(const std::string &body, uint64_t start)
    {
        size_t at = 0;
        while (at < body.size()) {
            int16_t surface = readPolygon(body, start, at, mesh_.polygons.size());
            if (surface >= 0) continue;
            if (body.size() - at < 2) fail(start + at, "POLS detail polygon count is truncated");
            uint16_t details = u2At(body.data() + at);
            at += 2;
            for (uint16_t d = 0; d < details; ++d) {
                size_t detailAt = at;
                if (readPolygon(body, start, at, mesh_.polygons.size()) < 0) {
                    fail(start + detailAt, "POLS detail polygon " + std::to_string(mesh_.polygons.size() - 1) +
                                               " has detail polygons of its own");
                }
            }
        }
    }

    // One polygon at body[at], added to the mesh; at moves past it. Returns
    // the surface index as the file gives it (negative: details follow).
    int16_t readPolygon(const std::string &body, uint64_t start, size_t &at, size_t index)
    {
        const uint64_t polygonAt = start + at;
        const std::string name = "POLS polygon " + std::to_string(index);
        if (body.size() - at < 2) fail(polygonAt, name + " is truncated");
        const uint32_t count = u2At(body.data() + at);
        at += 2;
        if (count == 0) fail(polygonAt, name + " has no vertices");
        if (count > largestPolygon) {
            fail(polygonAt, name + " has " + std::to_string(count) + " vertices, more than the " +
                                std::to_string(largestPolygon) + " a polygon of the host's object formats holds");
        }
        if (body.size() - at < 2 * static_cast<size_t>(count) + 2) fail(polygonAt, name + " is truncated");
        if (mesh_.polygons.size() >= limits_[Limits::Polygons]) failLimit(polygonAt, Limits::Polygons);
        if (count > limits_[Limits::Vertices] - mesh_.vertices.size()) failLimit(polygonAt, Limits::Vertices);
        const uint32_t first = static_cast<uint32_t>(mesh_.vertices.size());
        for (uint32_t i = 0; i < count; ++i, at += 2) {
            uint32_t point = u2At(body.data() + at);
            if (point >= mesh_.points.size()) {
                fail(start + at, name + " names point " + std::to_string(point) + " but the file has " +
                                     std::to_string(mesh_.points.size()) + " points before it");
            }
            mesh_.vertices.push_back(point);
        }
        const auto surface = int16_t(u2At(body.data() + at));
        if (surface == 0) fail(start + at, name + " names surface 0 (SRFS names count from 1)");
        uses_.push_back({mesh_.polygons.size(),
                         static_cast<uint16_t>(surface < 0 ? -static_cast<int32_t>(surface) : surface), start + at});
        at += 2;
        mesh_.polygons.push_back(Polygon{first, count, faceType, 0});
        return surface;
    }

    void nameSurfaces()
    {
        for (const SurfaceUse &use : uses_) {
            if (use.surface > surfaces_.size()) {
                fail(use.at, "POLS polygon " + std::to_string(use.polygon) + " names surface " +
                                 std::to_string(use.surface) + " but SRFS holds " + std::to_string(surfaces_.size()) +
                                 " names");
            }
            mesh_.polygons[use.polygon].surface = surfaces_[use.surface - 1];
        }
    }

    Input &in_;
    const Limits &limits_;
    Mesh mesh_;
    detail::NameIndex names_;
    uint64_t formEnd_ = 0;
    std::vector<NameId> surfaces_;  // the SRFS names in order
    std::vector<SurfaceUse> uses_;
};

}  // namespace

namespace detail {

Mesh readLwob(Input &in) { return LwobReader(in).read(); }

}  // namespace detail

}  // namespace meshio

#include "meshio/mesh.h"

#include <algorithm>

namespace meshio {

std::string typeText(uint32_t type)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = static_cast<char>((type >> shift) & 0xFF);
        text += (c >= 0x20 && c <= 0x7E) ? c : '?';
    }
    return text;
}

NameId Mesh::nameId(std::optional<std::string_view> text)
{
    if (!text) return noName;
    auto found = std::find(names.begin(), names.end(), *text);
    if (found != names.end()) return static_cast<NameId>(found - names.begin());
    names.emplace_back(*text);
    return static_cast<NameId>(names.size() - 1);
}

uint32_t Mesh::addPolygon(std::span<const uint32_t> vertexList, uint32_t type, uint32_t layer, NameId surface,
                          NameId part, NameId color)
{
    Polygon polygon{static_cast<uint32_t>(vertices.size()),
                    static_cast<uint32_t>(vertexList.size()),
                    type,
                    layer,
                    surface,
                    part,
                    color};
    vertices.insert(vertices.end(), vertexList.begin(), vertexList.end());
    polygons.push_back(polygon);
    return static_cast<uint32_t>(polygons.size() - 1);
}

namespace {

bool samePolygon(const Mesh &a, const Polygon &p, const Mesh &b, const Polygon &q)
{
    auto vp = a.verticesOf(p), vq = b.verticesOf(q);
    return p.type == q.type && p.layer == q.layer && std::equal(vp.begin(), vp.end(), vq.begin(), vq.end()) &&
           a.text(p.surface) == b.text(q.surface) && a.text(p.part) == b.text(q.part) &&
           a.text(p.color) == b.text(q.color);
}

}  // namespace

bool operator==(const Mesh &a, const Mesh &b)
{
    if (a.points != b.points || a.pointLayers != b.pointLayers || a.layers != b.layers || a.selection != b.selection ||
        a.polygons.size() != b.polygons.size()) {
        return false;
    }
    for (size_t i = 0; i < a.polygons.size(); ++i)
        if (!samePolygon(a, a.polygons[i], b, b.polygons[i])) return false;
    return true;
}

const char *Limits::name(Kind kind)
{
    switch (kind) {
    case Input: return "input";
    case Points: return "points";
    case Polygons: return "polygons";
    case Vertices: return "vertices";
    case Names: return "names";
    case NameBytes: return "name-bytes";
    case Layers: return "layers";
    case Count: break;
    }
    return "?";
}

uint64_t Limits::maximum(Kind kind)
{
    switch (kind) {
    case Input:
    case NameBytes: return UINT64_MAX;
    case Vertices: return UINT32_MAX;  // a polygon's first vertex is a 32-bit index
    case Names: return noName - 1;
    default: return UINT32_MAX - 1;  // indices are 32 bits
    }
}

uint64_t Limits::minimum(Kind kind) { return kind == Layers ? 1 : 0; }

}  // namespace meshio

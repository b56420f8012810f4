// What a host can hand a command, made from arbitrary bytes: a small mesh
// (odd polygons, awkward tag texts, any selection and layers), the host's
// product word, selection mode, absent globals, code page and desktop, and
// the scripted user's steps at a dialog. The bytes are read front to back,
// in a fixed order, so that the same bytes always make the same host.
//
// Shared by the command fuzzer (fuzz/command_harness.h) and the case
// generator of wextools validate.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/sim.h"

namespace hostinputs {

// The input, read front to back; zeros once it runs out.
class InputBytes {
public:
    InputBytes(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Little-endian; each byte read in its own statement, so that the order is fixed.
    uint16_t u16()
    {
        uint16_t low = byte();
        return static_cast<uint16_t>(low | byte() << 8);
    }
    uint32_t u32()
    {
        uint32_t low = u16();
        return low | static_cast<uint32_t>(u16()) << 16;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    bool flag() { return (byte() & 1u) != 0; }

    template <class T, size_t N>
    const T &pick(const T (&table)[N])
    {
        return table[byte() % N];
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

inline const char *const commandNames[] = {
    "TrovaSurf",       "TrovaPart",   "TrovaColor",   "TrovaFace",    "TrovaSubP",
    "Sel_IrregulaPol", "RandomDeSel", "DeSelectsAll", "DeSelectsCur",
};

// Tag texts: index 0 is no tag at all. Near misses of the colour names, case
// twins, non-ASCII UTF-8, bytes that are not UTF-8, and a very long name.
inline const std::vector<std::optional<std::string>> &tagTexts()
{
    static const std::vector<std::optional<std::string>> texts = {
        std::nullopt,
        "",
        "Red",
        "Red!",
        "Gree",
        "Green",
        "Re",
        "R",
        "DkBlue",
        "Blac",
        "White",
        "Default",
        "default",
        "DEFAULT",
        "Caf\xC3\xA9",
        "CAF\xC3\x89",
        "Caf\xE9",
        "\xC3",
        "\xFF\xFE\x80",
        "\xE6\x97\xA5\xE6\x9C\xAC",
        "\xF0\x9F\x98\x80",
        "\xE2\x82\xAC",
        std::string(1100, 'n'),
        std::string(1100, 'N'),
        "Red ",
    };
    return texts;
}

inline const int32_t builds[] = {0, 1, 997, 998, 2285, 2286, 2300, 4095};
inline const int32_t majors[] = {0, 8, 9, 11, 15};
inline const int32_t selectionModes[] = {0, 1, 2, 3, 0, 1, 3, 7, -1, 4, INT32_MIN, INT32_MAX};
inline const char *const globalNames[] = {GLOBAL_PRODUCT_INFO, GLOBAL_STATE_QUERY, GLOBAL_MESSAGES,
                                          GLOBAL_PANEL_SERVICES};
inline const uint32_t codePages[] = {1252, 65001, 932, 1251, 1253, 437};
inline const std::pair<int32_t, int32_t> desktops[] = {
    {1920, 1080}, {800, 600}, {301, 200}, {0, 0}, {1, 1}, {320, 250}, {7680, 4320}, {65535, 65535},
};
// Values the scripted user types and keys it presses.
inline const int32_t dialogValues[] = {
    0,
    1,
    -1,
    2,
    3,
    4,
    5,
    10,
    50,
    13,
    100,
    68,
    9,
    27,
    32,
    65535,
    65536 + 13,
    INT32_MIN,
    INT32_MAX,
    INT32_MIN + 1,
    INT32_MAX - 1,
};

constexpr size_t maxPoints = 50;
constexpr size_t maxPolygons = 40;
constexpr size_t maxSmallVertices = 40;
constexpr size_t maxLargePolygons = 2;
constexpr uint32_t maxLargeVertices = 1200;

inline uint32_t layerOf(uint8_t bits)
{
    uint32_t layer = bits & 3u;
    return layer == 3 ? 0 : layer;  // layer 0 most often
}

inline std::optional<std::string> tagText(InputBytes &in)
{
    const auto &texts = tagTexts();
    return texts[in.byte() % texts.size()];
}

// A polygon of many vertices on points of its own, all distinct or with one
// vertex named twice.
inline void addLargePolygon(InputBytes &in, sim::Mesh &mesh, sim::PolygonSpec &spec)
{
    uint32_t count = 33 + in.u16() % (maxLargeVertices - 32);
    uint32_t first = static_cast<uint32_t>(mesh.pointCount());
    for (uint32_t i = 0; i < count; ++i) mesh.addPoint(static_cast<float>(i), 1.0f, 0.0f, false, spec.layer);
    for (uint32_t i = 0; i < count; ++i) spec.vertices.push_back(first + i);
    if (in.flag()) {
        uint32_t to = in.u16() % count;
        spec.vertices[to] = spec.vertices[in.u16() % count];
    }
}

inline sim::Mesh buildMesh(InputBytes &in)
{
    sim::Mesh mesh;
    size_t points = in.byte() % (maxPoints + 1);
    for (size_t i = 0; i < points; ++i) {
        uint8_t bits = in.byte();
        mesh.addPoint(static_cast<float>(i), 0.0f, 0.0f, (bits & 0x80u) != 0, layerOf(bits));
    }
    size_t polygons = in.byte() % (maxPolygons + 1);
    size_t large = 0;
    for (size_t p = 0; p < polygons; ++p) {
        sim::PolygonSpec spec;
        uint8_t bits = in.byte();
        spec.type = static_cast<sim::PolygonType>(bits % 3);
        spec.selected = (bits & 0x80u) != 0;
        spec.layer = layerOf(static_cast<uint8_t>(bits >> 2));
        spec.surface = tagText(in);
        spec.part = tagText(in);
        spec.color = tagText(in);
        uint8_t shape = in.byte();
        if (shape >= 0xF8 && large < maxLargePolygons) {
            ++large;
            addLargePolygon(in, mesh, spec);
        } else if (points > 0) {
            size_t count = shape % (maxSmallVertices + 1);
            for (size_t v = 0; v < count; ++v) spec.vertices.push_back(in.byte() % static_cast<uint32_t>(points));
        }
        mesh.addPolygon(std::move(spec));
    }
    uint8_t layers = in.byte();
    if ((layers & 0x80u) != 0) {
        std::vector<uint32_t> foreground;
        for (uint8_t i = 0; i < (layers & 3u); ++i) foreground.push_back(in.byte() % 4u);
        mesh.setForegroundLayers(std::move(foreground));
    }
    if (in.flag()) {
        size_t edges = mesh.edgeCount();
        for (size_t e = 0; e < edges && e < 64; e += 8) {
            uint8_t chosen = in.byte();
            for (size_t bit = 0; bit < 8 && e + bit < edges; ++bit)
                if ((chosen >> bit & 1u) != 0) mesh.setSelected(sim::Kind::Edge, static_cast<uint32_t>(e + bit), true);
        }
    }
    return mesh;
}

inline void setHost(InputBytes &in, sim::Host &host)
{
    uint8_t product = in.byte();
    if (product % 8 == 0)
        host.setProductWord(std::nullopt);
    else if (product % 8 == 1) {
        uint64_t low = in.u32();
        host.setProductWord(static_cast<uintptr_t>(low | static_cast<uint64_t>(in.u32()) << 32));
    } else {
        int32_t build = in.pick(builds);
        host.setProductWord(sim::Host::productWord(build, in.pick(majors)));
    }
    host.setSelectionMode(in.pick(selectionModes));
    uint8_t absent = in.byte();
    if ((absent & 0xF0u) == 0xF0u)
        for (size_t g = 0; g < 4; ++g)
            if ((absent >> g & 1u) != 0) host.setGlobalAvailable(globalNames[g], false);
    host.setAnsiCodePage(in.pick(codePages));
    auto [width, height] = in.pick(desktops);
    host.setDesktopSize(width, height);
}

inline sim::DialogScript dialogScript(InputBytes &in)
{
    sim::DialogScript script;
    size_t steps = in.byte() % 9;
    for (size_t s = 0; s < steps; ++s) {
        auto action = static_cast<sim::DialogStep::Action>(in.byte() % 5);
        uint8_t kind = in.byte();
        int32_t value = (kind & 0x80u) != 0 ? in.i32() : dialogValues[kind % std::size(dialogValues)];
        script.push_back({action, value});
    }
    return script;
}

}  // namespace hostinputs

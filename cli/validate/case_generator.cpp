#include "cli/validate/case_generator.h"

#include <climits>

#include "sim/host_inputs.h"

namespace cli {

namespace {

using hostinputs::InputBytes;

// The seed's bytes: a splitmix64 stream, so that neighbouring seeds differ in every byte.
std::vector<uint8_t> seedBytes(uint64_t seed, size_t count)
{
    std::vector<uint8_t> bytes(count);
    uint64_t state = seed;
    for (size_t i = 0; i < count; i += 8) {
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        for (size_t b = 0; b < 8 && i + b < count; ++b) bytes[i + b] = static_cast<uint8_t>(z >> (8 * b));
    }
    return bytes;
}

constexpr uint32_t largeCount = 100000;

// Names a host may hold that are hard on a module: outside every ANSI code
// page, long, with control bytes, not UTF-8 at all, or all but empty.
const char *const hardNameTexts[] = {
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",  // Japanese
    "\xF0\x9F\x98\x80\xF0\x9F\x8E\xA8",      // beyond the basic plane
    "\xD0\x9A\xD0\xBE\xD0\xB6\xD0\xB0",      // Cyrillic
    "Caf\xC3\xA9",
    "\x01\x02\x1B[31m\x7F",
    "\xFF\xFE\xFD",
    "\xC3",
    " ",
    "%s%n%x",
    "tab\there",
};

std::string longName(InputBytes &in)
{
    size_t length = 255 + static_cast<size_t>(in.u16()) % 65536;
    return std::string(length, static_cast<char>('a' + in.byte() % 26));
}

std::optional<std::string> hardName(InputBytes &in)
{
    uint8_t pick = in.byte() % 16;
    if (pick < std::size(hardNameTexts)) return std::string(hardNameTexts[pick]);
    if (pick < 13) return longName(in);
    if (pick < 15) return hostinputs::tagText(in);
    return std::nullopt;
}

// A polygon over the given points, its tags and selection from the input.
sim::PolygonSpec polygonOf(InputBytes &in, std::vector<uint32_t> vertices, bool hardNames)
{
    sim::PolygonSpec spec;
    spec.vertices = std::move(vertices);
    uint8_t bits = in.byte();
    spec.type = static_cast<sim::PolygonType>(bits % 3);
    spec.selected = (bits & 0x80u) != 0;
    if (hardNames) {
        spec.surface = hardName(in);
        spec.part = hardName(in);
        spec.color = hardName(in);
    } else {
        spec.surface = hostinputs::tagText(in);
        spec.part = hostinputs::tagText(in);
        spec.color = hostinputs::tagText(in);
    }
    return spec;
}

sim::Mesh onePolygon(InputBytes &in)
{
    sim::Mesh mesh;
    uint32_t count = in.byte() % 6;
    std::vector<uint32_t> vertices;
    for (uint32_t i = 0; i < count; ++i) vertices.push_back(mesh.addPoint(static_cast<float>(i), 0, 0, in.flag()));
    mesh.addPolygon(polygonOf(in, std::move(vertices), false));
    return mesh;
}

// Polygons of 0 to 3 vertices, vertices named twice, all on one point.
sim::Mesh degenerate(InputBytes &in)
{
    sim::Mesh mesh;
    uint32_t points = 1 + in.byte() % 4;
    for (uint32_t i = 0; i < points; ++i) mesh.addPoint(0, 0, 0, in.flag());
    uint32_t polygons = 1 + in.byte() % 24;
    for (uint32_t p = 0; p < polygons; ++p) {
        uint32_t count = in.byte() % 7;
        std::vector<uint32_t> vertices;
        uint32_t repeated = in.byte() % points;
        for (uint32_t v = 0; v < count; ++v) vertices.push_back(in.flag() ? repeated : in.byte() % points);
        mesh.addPolygon(polygonOf(in, std::move(vertices), false));
    }
    return mesh;
}

// One polygon of 100000 vertices, distinct or with one named twice.
sim::Mesh hugePolygon(InputBytes &in)
{
    sim::Mesh mesh;
    mesh.reserve(largeCount, 1, largeCount);
    std::vector<uint32_t> vertices(largeCount);
    for (uint32_t i = 0; i < largeCount; ++i) vertices[i] = mesh.addPoint(static_cast<float>(i), 1, 0, (i & 7) == 0);
    if (in.flag()) vertices[in.u16() % largeCount] = vertices[in.u16() % largeCount];
    mesh.addPolygon(polygonOf(in, std::move(vertices), false));
    return mesh;
}

// 100000 triangles and quads on a strip of points, a few names among them.
sim::Mesh manyPolygons(InputBytes &in)
{
    sim::Mesh mesh;
    const uint32_t points = largeCount + 3;
    mesh.reserve(points, largeCount, 4 * largeCount);
    for (uint32_t i = 0; i < points; ++i) mesh.addPoint(static_cast<float>(i), 0, 0, (i % 5) == 0);
    const sim::PolygonSpec pattern[4] = {polygonOf(in, {}, false), polygonOf(in, {}, false), polygonOf(in, {}, false),
                                         polygonOf(in, {}, false)};
    const uint8_t selectEvery = in.byte() % 4;
    for (uint32_t p = 0; p < largeCount; ++p) {
        sim::PolygonSpec spec = pattern[p % 4];
        spec.vertices = {p, p + 1, p + 2};
        if (p % 3 == 0) spec.vertices.push_back(p + 3);
        spec.selected = selectEvery != 0 && p % selectEvery == 0;
        mesh.addPolygon(std::move(spec));
    }
    return mesh;
}

// Points and polygons over layers 0 to 5, and a foreground of its own:
// none, one layer, several, one with nothing in it.
sim::Mesh layered(InputBytes &in)
{
    sim::Mesh mesh;
    uint32_t points = 3 + in.byte() % 30;
    for (uint32_t i = 0; i < points; ++i) mesh.addPoint(static_cast<float>(i), 0, 0, in.flag(), in.byte() % 6);
    uint32_t polygons = in.byte() % 30;
    for (uint32_t p = 0; p < polygons; ++p) {
        std::vector<uint32_t> vertices;
        uint32_t count = 3 + in.byte() % 3;
        for (uint32_t v = 0; v < count; ++v) vertices.push_back(in.byte() % points);
        sim::PolygonSpec spec = polygonOf(in, std::move(vertices), false);
        spec.layer = in.byte() % 6;
        mesh.addPolygon(std::move(spec));
    }
    std::vector<uint32_t> foreground;
    uint32_t count = in.byte() % 4;
    for (uint32_t i = 0; i < count; ++i) foreground.push_back(in.byte() % 8);
    mesh.setForegroundLayers(std::move(foreground));
    return mesh;
}

sim::Mesh hardNames(InputBytes &in)
{
    sim::Mesh mesh;
    uint32_t points = 3 + in.byte() % 10;
    for (uint32_t i = 0; i < points; ++i) mesh.addPoint(static_cast<float>(i), 0, 0, in.flag());
    uint32_t polygons = 1 + in.byte() % 20;
    for (uint32_t p = 0; p < polygons; ++p)
        mesh.addPolygon(polygonOf(in, {p % points, (p + 1) % points, (p + 2) % points}, true));
    return mesh;
}

// The mesh of a seed: the fuzzer's in half the seeds, each special shape in turn in the others.
sim::Mesh meshOf(uint64_t seed, InputBytes &in, std::string &shape)
{
    switch (seed % 16) {
    case 1: shape = "empty"; return sim::Mesh();
    case 3: shape = "one polygon"; return onePolygon(in);
    case 5: shape = "degenerate polygons"; return degenerate(in);
    case 7: shape = "one polygon of 100000 vertices"; return hugePolygon(in);
    case 9: shape = "100000 polygons"; return manyPolygons(in);
    case 11: shape = "layers"; return layered(in);
    case 13:
    case 15: shape = "hard names"; return hardNames(in);
    default: shape = "fuzz mesh"; return hostinputs::buildMesh(in);
    }
}

// The count a dialog asks for when it offers the number of elements of the mode.
int32_t elementsOfMode(const sim::Mesh &mesh, int32_t mode)
{
    size_t count = mode == SELECTION_MODE_POINTS ? mesh.pointCount() : mesh.polygonCount();
    return static_cast<int32_t>(count);
}

// The scripted user's answer: each value near the bounds typed and
// accepted, out of range, accepted unchanged, cancelled, keys pressed, or
// the fuzzer's random steps.
sim::DialogScript answerOf(InputBytes &in, int32_t total)
{
    using Action = sim::DialogStep::Action;
    const int32_t values[] = {0, 1, total / 2, total - 1, total, total + 1, -1, INT32_MIN, INT32_MAX};
    switch (in.byte() % 8) {
    case 0: return {{Action::Cancel}};
    case 1: return {{Action::Accept}};
    case 2: return {};  // the user closes the panel: cancel
    case 3: return {{Action::Type, in.pick(values)}, {Action::Key, 13}};
    case 4: return {{Action::Type, in.pick(values)}, {Action::Accept}};
    case 5: return {{Action::Key, 9}, {Action::Type, in.pick(values)}, {Action::Key, 100}};
    default: return hostinputs::dialogScript(in);
    }
}

}  // namespace

GeneratedCase makeCase(uint64_t seed)
{
    std::vector<uint8_t> bytes = seedBytes(seed, 4096);
    InputBytes in(bytes.data(), bytes.size());
    GeneratedCase generated;
    generated.seed = seed;
    generated.mesh = meshOf(seed, in, generated.shape);

    uint8_t product = in.byte();
    if (product % 8 == 0)
        generated.productWord = std::nullopt;
    else if (product % 8 == 1)
        generated.productWord = static_cast<uintptr_t>(in.u32());
    else
        generated.productWord = sim::Host::productWord(in.pick(hostinputs::builds), in.pick(hostinputs::majors));
    // The modes a host gives: points, polygons, volume, edges.
    generated.selectionMode = in.byte() % 4;
    uint8_t absent = in.byte();
    if ((absent & 0xC0u) == 0xC0u)
        for (size_t g = 0; g < std::size(hostinputs::globalNames); ++g)
            if ((absent >> g & 1u) != 0) generated.absentGlobals.emplace_back(hostinputs::globalNames[g]);
    generated.codePage = in.pick(hostinputs::codePages);
    generated.desktop = in.pick(hostinputs::desktops);

    if (in.byte() % 8 == 0) generated.run.failBeginEdit = 1 + in.byte() % 2;
    int32_t total = elementsOfMode(generated.mesh, generated.selectionMode);
    size_t dialogs = 1 + in.byte() % 2;
    for (size_t d = 0; d < dialogs; ++d) generated.run.dialogs.push_back(answerOf(in, total));
    return generated;
}

void GeneratedCase::applyTo(sim::Host &host) const
{
    host.setProductWord(productWord);
    host.setSelectionMode(selectionMode);
    for (const std::string &name : absentGlobals) host.setGlobalAvailable(name, false);
    host.setAnsiCodePage(codePage);
    host.setDesktopSize(desktop.first, desktop.second);
    if (run.failBeginEdit != 0) host.failBeginEdit(run.failBeginEdit);
    for (const sim::DialogScript &script : run.dialogs) host.queueDialog(script);
}

std::string GeneratedCase::describe() const
{
    std::string text = "seed " + std::to_string(seed) + ": " + shape + ", " + std::to_string(mesh.pointCount()) +
                       " points, " + std::to_string(mesh.polygonCount()) + " polygons; ";
    if (productWord) {
        text += "build " + std::to_string((*productWord >> 4) & 0xFFF) + ", major " +
                std::to_string((*productWord >> 20) & 0xF);
    } else {
        text += "no product word";
    }
    text += "; selection mode " + std::to_string(selectionMode) + "; code page " + std::to_string(codePage);
    for (const std::string &name : absentGlobals) text += "; without \"" + name + "\"";
    if (run.failBeginEdit != 0) text += "; beginEdit " + std::to_string(run.failBeginEdit) + " fails";
    text += "; " + std::to_string(run.dialogs.size()) + " dialog answer(s)";
    return text;
}

}  // namespace cli

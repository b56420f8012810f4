#include "tests/support/sim_support.h"

#include <algorithm>
#include <stdexcept>

namespace support {

namespace {

const sim::Module &loadOnce(const char *path, std::unique_ptr<sim::Module> &slot)
{
    if (!slot) {
        std::string error;
        slot = sim::Module::load(path, error);
        if (!slot) throw std::runtime_error("cannot load the module: " + error);
    }
    return *slot;
}

}  // namespace

const sim::Module &wextools()
{
    static std::unique_ptr<sim::Module> module;
    return loadOnce(WEXTOOLS_MODULE_PATH, module);
}

const sim::Module &wextoolsFaultTwin()
{
    static std::unique_ptr<sim::Module> module;
    return loadOnce(WEXTOOLS_FAULT_MODULE_PATH, module);
}

std::unique_ptr<sim::Module> loadModule(const char *path)
{
    std::string error;
    std::unique_ptr<sim::Module> module = sim::Module::load(path, error);
    EXPECT_NE(module, nullptr) << error;
    return module;
}

MeshBuilder &MeshBuilder::points(uint32_t count, bool selected, uint32_t layer)
{
    for (uint32_t i = 0; i < count; ++i)
        mesh_.addPoint(static_cast<float>(mesh_.pointCount()), 0.0f, 0.0f, selected, layer);
    return *this;
}

MeshBuilder &MeshBuilder::polygon(sim::PolygonSpec spec)
{
    for (uint32_t v : spec.vertices)
        while (mesh_.pointCount() <= v)
            mesh_.addPoint(static_cast<float>(mesh_.pointCount()), 0.0f, 0.0f, false, spec.layer);
    mesh_.addPolygon(std::move(spec));
    return *this;
}

MeshBuilder &MeshBuilder::foreground(std::vector<uint32_t> layers)
{
    mesh_.setForegroundLayers(std::move(layers));
    return *this;
}

sim::Mesh MeshBuilder::build() { return std::move(mesh_); }

std::string describeBreaches(const sim::Host &host)
{
    std::string text;
    for (const std::string &breach : host.breaches()) text += "breach: " + breach + "\n";
    for (const std::string &note : host.notServed()) text += "not served: " + note + "\n";
    return text;
}

int32_t runClean(const sim::Module &module, std::string_view command, sim::Host &host)
{
    std::optional<int32_t> result = module.run(command, host);
    EXPECT_TRUE(result.has_value()) << "the module has no command " << command;
    EXPECT_NO_BREACHES(host);
    return result.value_or(-1);
}

int32_t runClean(std::string_view command, sim::Host &host) { return runClean(wextools(), command, host); }

std::vector<uint32_t> selectedOf(const sim::Host &host, sim::Kind kind) { return host.mesh().selected(kind); }

namespace {
bool listed(const std::vector<uint32_t> &list, uint32_t index)
{
    return std::find(list.begin(), list.end(), index) != list.end();
}
}  // namespace

sim::Mesh pointRow(uint32_t count, const std::vector<uint32_t> &selected)
{
    sim::Mesh mesh;
    for (uint32_t i = 0; i < count; ++i) mesh.addPoint(static_cast<float>(i), 0.0f, 0.0f, listed(selected, i));
    return mesh;
}

sim::Mesh polygonMesh(const std::vector<std::vector<uint32_t>> &polygons, const std::vector<uint32_t> &selected)
{
    uint32_t points = 0;
    for (const auto &polygon : polygons)
        for (uint32_t vertex : polygon) points = std::max(points, vertex + 1);
    sim::Mesh mesh = pointRow(points);
    for (uint32_t i = 0; i < polygons.size(); ++i)
        mesh.addPolygon({.vertices = polygons[i], .selected = listed(selected, i)});
    return mesh;
}

size_t traceCount(const sim::Host &host, std::string_view call)
{
    return static_cast<size_t>(std::count(host.trace().begin(), host.trace().end(), call));
}

std::vector<std::string> traceOf(const sim::Host &host, const std::vector<std::string_view> &prefixes)
{
    std::vector<std::string> kept;
    for (const std::string &entry : host.trace())
        for (std::string_view prefix : prefixes)
            if (std::string_view(entry).substr(0, prefix.size()) == prefix) {
                kept.push_back(entry);
                break;
            }
    return kept;
}

std::vector<std::string> journalNames(const sim::Host &host)
{
    std::vector<std::string> names;
    for (const sim::JournalEntry &entry : host.journal()) names.push_back(entry.name);
    return names;
}

std::optional<PanelCorner> panelCornerOn(int32_t width, int32_t height)
{
    struct Row {
        int32_t width, height;
        PanelCorner corner;
    };
    static const Row rows[] = {
        {1024, 768, {352, 259}},   // Wine without a display
        {1920, 1080, {800, 415}},  // the stand-in platform's default
        {800, 600, {240, 175}},   {1280, 720, {480, 235}}, {1280, 1024, {480, 387}},  {1366, 768, {523, 259}},
        {1440, 900, {560, 325}},  {1600, 900, {640, 325}}, {2560, 1440, {1120, 595}}, {3840, 2160, {1760, 955}},
    };
    for (const Row &row : rows)
        if (row.width == width && row.height == height) return row.corner;
    return std::nullopt;
}

}  // namespace support

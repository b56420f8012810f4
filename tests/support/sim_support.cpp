#include "tests/support/sim_support.h"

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

}  // namespace support

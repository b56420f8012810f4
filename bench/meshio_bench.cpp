// Loading large meshes: a grid of 1000 x 1000 quads (1,000,000 polygons,
// about as many points) in the host's object format and in JSON.
#include <benchmark/benchmark.h>

#include "meshio/meshio.h"

namespace {

meshio::Mesh quadGrid(uint32_t side) {
    meshio::Mesh mesh;
    mesh.layers.push_back({});
    uint32_t row = side + 1;
    for (uint32_t y = 0; y <= side; ++y) {
        for (uint32_t x = 0; x <= side; ++x) {
            mesh.points.push_back({float(x), float(y), 0.0f});
        }
    }
    mesh.pointLayers.assign(mesh.points.size(), 0);
    mesh.polygons.reserve(size_t(side) * side);
    const meshio::NameId dark = mesh.nameId("Checker dark"), light = mesh.nameId("Checker light");
    const meshio::NameId stripe = mesh.nameId("stripe");
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            uint32_t a = y * row + x;
            const uint32_t quad[] = {a, a + 1, a + row + 1, a + row};
            mesh.addPolygon(quad, meshio::faceType, 0, (x / 100 + y / 100) % 2 ? dark : light,
                            x % 10 == 0 ? stripe : meshio::noName);
        }
    }
    return mesh;
}

void BM_ReadLwoMillionQuads(benchmark::State &state) {
    const std::string bytes = meshio::writeLwo(quadGrid(1000), "grid.lwo");
    for (auto _ : state) {
        meshio::Mesh mesh = meshio::readLwo(bytes, "grid.lwo");
        benchmark::DoNotOptimize(mesh.polygons.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ReadLwoMillionQuads)->Unit(benchmark::kMillisecond);

void BM_WriteLwoMillionQuads(benchmark::State &state) {
    const meshio::Mesh mesh = quadGrid(1000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(meshio::writeLwo(mesh, "grid.lwo").size());
    }
}
BENCHMARK(BM_WriteLwoMillionQuads)->Unit(benchmark::kMillisecond);

void BM_ReadJsonMillionQuads(benchmark::State &state) {
    const std::string text = meshio::writeJson(quadGrid(1000));
    for (auto _ : state) {
        meshio::Mesh mesh = meshio::readJson(text, "grid.json");
        benchmark::DoNotOptimize(mesh.polygons.data());
    }
}
BENCHMARK(BM_ReadJsonMillionQuads)->Unit(benchmark::kMillisecond);

}  // namespace

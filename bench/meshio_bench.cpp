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
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            meshio::Polygon &p = mesh.polygons.emplace_back();
            uint32_t a = y * row + x;
            p.vertices = {a, a + 1, a + row + 1, a + row};
            p.surface = (x / 100 + y / 100) % 2 ? "Checker dark" : "Checker light";
            if (x % 10 == 0) {
                p.part = "stripe";
            }
        }
    }
    return mesh;
}

void BM_ReadLwoMillionQuads(benchmark::State &state) {
    const std::string bytes = meshio::writeLwo(quadGrid(1000), "grid.lwo");
    for (auto _ : state) {
        meshio::Mesh mesh = meshio::readLwo(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), "grid.lwo");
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

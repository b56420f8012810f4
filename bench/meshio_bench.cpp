// Reading each file format (the host's object format, OBJ, JSON) of the
// benchmark mesh of 2^20 quads from a file, as the previewer reads it, and
// converting what was read into the simulated host's mesh.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "bench/bench_support.h"
#include "cli/mesh_bridge.h"
#include "meshio/meshio.h"

namespace benchsupport {

namespace {

constexpr uint32_t kFileQuads = 20;

// The files, written once into a folder of their own, removed at exit.
struct BenchFiles {
    std::filesystem::path folder;
    BenchFiles()
    {
        folder = std::filesystem::temp_directory_path() / ("wextools-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        benchmesh::BenchMesh mesh = benchmesh::makeBenchMesh(kFileQuads);
        meshio::Mesh files = benchmesh::toMeshio(mesh);
        meshio::writeMesh(files, path("lwo"));
        meshio::writeMesh(files, path("json"));
        std::ofstream(path("obj"), std::ios::binary) << benchmesh::objText(mesh);
    }
    ~BenchFiles() { std::filesystem::remove_all(folder); }
    std::string path(const std::string &format) const { return (folder / ("mesh." + format)).string(); }
};

const BenchFiles &files()
{
    static BenchFiles made;
    return made;
}

template <class Run>
void timeEach(benchmark::State &state, Run run)
{
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        run();
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        total += took.count();
    }
    if (state.iterations() > 0)
        state.counters["ns/polygon"] = total * 1e9 / double(state.iterations()) / double(1u << kFileQuads);
}

void benchRead(benchmark::State &state, const std::string &format)
{
    const std::string path = files().path(format);
    state.counters["MB"] = double(std::filesystem::file_size(path)) / 1e6;
    timeEach(state, [&] { benchmark::DoNotOptimize(meshio::readMesh(path).polygons.size()); });
}

void benchConvert(benchmark::State &state, const std::string &format)
{
    const meshio::Mesh mesh = meshio::readMesh(files().path(format));
    timeEach(state, [&] { benchmark::DoNotOptimize(cli::toSimMesh(mesh, {0}, format).polygonCount()); });
}

}  // namespace

void registerFileBenchmarks()
{
    for (std::string format : {"lwo", "obj", "json"}) {
        std::string q = sizeLabel(kFileQuads);
        q += "/file/";
        rounds(benchmark::RegisterBenchmark((q + "reading " + format).c_str(),
                                            [=](benchmark::State &state) { benchRead(state, format); }), 1);
        rounds(benchmark::RegisterBenchmark((q + "converting " + format).c_str(),
                                            [=](benchmark::State &state) { benchConvert(state, format); }), 1);
    }
}

}  // namespace benchsupport

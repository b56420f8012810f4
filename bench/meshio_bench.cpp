// Reading, converting and writing mesh files of the benchmark mesh
// (bench/bench_mesh.h) of 2^20 quads (2^22 too with WEXTOOLS_BENCH_LARGE=1). Each format
// is read from a file as the previewer reads it; besides the time, the
// counters give the file's size, the size of the arrays the read fills, and
// the memory the read took at its peak beyond what was there before.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "bench/bench_mesh.h"
#include "bench/bench_support.h"
#include "cli/running/mesh_bridge.h"
#include "meshio/meshio.h"

namespace {

// The benchmark mesh of side x side quads (side a power of 2).
benchmesh::BenchMesh benchMesh(uint32_t side)
{
    uint32_t log2Quads = 0;
    while ((uint64_t(1) << log2Quads) < uint64_t(side) * side) ++log2Quads;
    return benchmesh::makeBenchMesh(log2Quads);
}

// The sample files, written once for all benchmarks and removed at exit.
class Files {
public:
    static const std::string &path(uint32_t side, meshio::Format format)
    {
        static Files files;
        auto key = std::make_pair(side, format);
        auto found = files.paths_.find(key);
        if (found == files.paths_.end()) found = files.paths_.emplace(key, files.write(side, format)).first;
        return found->second;
    }

private:
    Files() : dir_(std::filesystem::temp_directory_path() / ("wextools-bench-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(dir_);
    }
    ~Files()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    std::string write(uint32_t side, meshio::Format format)
    {
        benchmesh::BenchMesh mesh = benchMesh(side);
        const char *extension = format == meshio::Format::Lwo    ? ".lwo"
                                : format == meshio::Format::Json ? ".json"
                                                                 : ".obj";
        std::string path = (dir_ / ("quads-" + std::to_string(side) + extension)).string();
        if (format == meshio::Format::Obj)
            std::ofstream(path, std::ios::binary) << benchmesh::objText(mesh);
        else
            meshio::writeMesh(benchmesh::toMeshio(mesh), path);
        return path;
    }

    std::filesystem::path dir_;
    std::map<std::pair<uint32_t, meshio::Format>, std::string> paths_;
};

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
double statusBytes(const std::string &field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) * 1024;
    return 0;
}

double arrayBytes(const meshio::Mesh &mesh)
{
    return double(mesh.points.size() * sizeof mesh.points[0] + mesh.pointLayers.size() * sizeof(uint32_t) +
                  mesh.vertices.size() * sizeof(uint32_t) + mesh.polygons.size() * sizeof(meshio::Polygon) +
                  mesh.selection.polygons.size() * sizeof(uint32_t));
}

void readFile(benchmark::State &state, meshio::Format format)
{
    const uint32_t side = uint32_t(state.range(0));
    const std::string &path = Files::path(side, format);
    for (auto _ : state) {
        meshio::Mesh mesh = meshio::readMesh(path);
        benchmark::DoNotOptimize(mesh.polygons.data());
    }
    const double size = double(std::filesystem::file_size(path));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));

    // One more read for its memory: the peak beyond what was resident.
    malloc_trim(0);
    const double before = statusBytes("VmRSS");
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from what is resident now
    meshio::Mesh mesh = meshio::readMesh(path);
    const double peak = statusBytes("VmHWM") - before, arrays = arrayBytes(mesh);
    constexpr double mb = 1 << 20;
    state.counters["file_MB"] = size / mb;
    state.counters["arrays_MB"] = arrays / mb;
    state.counters["peak_MB"] = peak / mb;
    state.counters["peak_per_arrays"] = peak / arrays;
}

void BM_ReadLwoFile(benchmark::State &state) { readFile(state, meshio::Format::Lwo); }
void BM_ReadObjFile(benchmark::State &state) { readFile(state, meshio::Format::Obj); }
void BM_ReadJsonFile(benchmark::State &state) { readFile(state, meshio::Format::Json); }

void fileSides(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Arg(1024)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
    if (const char *large = std::getenv("WEXTOOLS_BENCH_LARGE"); large != nullptr && std::string(large) == "1")
        benchmark->Arg(2048);
}

// Converting what each reader read into the simulated host's mesh, as
// wextools run does: copying it (when the mesh is saved or drawn too),
// and taking its arrays over.
void convertFile(benchmark::State &state, meshio::Format format, bool take)
{
    const meshio::Mesh read = meshio::readMesh(Files::path(uint32_t(state.range(0)), format));
    for (auto _ : state) {
        state.PauseTiming();
        meshio::Mesh mesh = take ? read : meshio::Mesh();
        state.ResumeTiming();
        sim::Mesh converted = take ? cli::toSimMesh(std::move(mesh), {0}, "bench") : cli::toSimMesh(read, {0}, "bench");
        benchmark::DoNotOptimize(converted.polygonCount());
        state.PauseTiming();
        converted = sim::Mesh();
        state.ResumeTiming();
    }
    state.counters["ns/polygon"] = benchmark::Counter(
        double(read.polygons.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ConvertLwo(benchmark::State &state) { convertFile(state, meshio::Format::Lwo, false); }
void BM_ConvertLwoTaken(benchmark::State &state) { convertFile(state, meshio::Format::Lwo, true); }
void BM_ConvertObj(benchmark::State &state) { convertFile(state, meshio::Format::Obj, false); }
void BM_ConvertJson(benchmark::State &state) { convertFile(state, meshio::Format::Json, false); }
void BM_ConvertJsonTaken(benchmark::State &state) { convertFile(state, meshio::Format::Json, true); }

void BM_WriteLwo(benchmark::State &state)
{
    const meshio::Mesh mesh = benchmesh::toMeshio(benchMesh(uint32_t(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(meshio::writeLwo(mesh, "quads.lwo").size());
}

void BM_WriteJson(benchmark::State &state)
{
    const meshio::Mesh mesh = benchmesh::toMeshio(benchMesh(uint32_t(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(meshio::writeJson(mesh).size());
}

}  // namespace

void benchsupport::registerFileBenchmarks()
{
    benchmark::RegisterBenchmark("BM_ReadLwoFile", BM_ReadLwoFile)->Apply(fileSides);
    benchmark::RegisterBenchmark("BM_ReadObjFile", BM_ReadObjFile)->Apply(fileSides);
    benchmark::RegisterBenchmark("BM_ReadJsonFile", BM_ReadJsonFile)->Apply(fileSides);
    benchmark::RegisterBenchmark("BM_ConvertLwo", BM_ConvertLwo)->Apply(fileSides);
    benchmark::RegisterBenchmark("BM_ConvertLwoTaken", BM_ConvertLwoTaken)->Apply(fileSides);
    benchmark::RegisterBenchmark("BM_ConvertObj", BM_ConvertObj)->Apply(fileSides);
    benchmark::RegisterBenchmark("BM_ConvertJson", BM_ConvertJson)->Apply(fileSides);
    benchmark::RegisterBenchmark("BM_ConvertJsonTaken", BM_ConvertJsonTaken)->Apply(fileSides);
    benchmark::RegisterBenchmark("BM_WriteLwo", BM_WriteLwo)->Arg(1024)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_WriteJson", BM_WriteJson)->Arg(1024)->Unit(benchmark::kMillisecond);
}

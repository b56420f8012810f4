// Reading and writing mesh files of 2^20 quads (2^22 too with
// WEXTOOLS_BENCH_LARGE=1): 64 surfaces, 16 parts, 13 sketch colours, 1 in
// 10 a patch, 1 in 1,000 naming a vertex twice, 1 % selected. Each format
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

#include "meshio/meshio.h"

namespace {

// Grid cells of this many quads a side share a surface, a part or a colour.
constexpr uint32_t surfaceBlock = 128, partBlock = 256, colorBlock = 64;

meshio::Mesh benchMesh(uint32_t side) {
    meshio::Mesh mesh;
    mesh.layers.push_back({});
    const uint32_t row = side + 1;
    mesh.points.reserve(size_t(row) * row);
    for (uint32_t y = 0; y <= side; ++y) {
        for (uint32_t x = 0; x <= side; ++x) {
            mesh.points.push_back({float(x), float(y), float((x * 7 + y * 3) % 5) * 0.25f});
        }
    }
    mesh.pointLayers.assign(mesh.points.size(), 0);
    meshio::NameId surfaces[64], parts[16], colors[13];
    for (int i = 0; i < 64; ++i) {
        surfaces[i] = mesh.nameId("Surface " + std::to_string(i));
    }
    for (int i = 0; i < 16; ++i) {
        parts[i] = mesh.nameId("Part " + std::to_string(i));
    }
    const char *colorNames[13] = {"Black", "Blue", "Green", "Cyan", "Red", "Magenta", "Brown",
                                  "Gray", "DkBlue", "DkGreen", "DkCyan", "DkRed", "White"};
    for (int i = 0; i < 13; ++i) {
        colors[i] = mesh.nameId(colorNames[i]);
    }
    mesh.polygons.reserve(size_t(side) * side);
    mesh.vertices.reserve(size_t(side) * side * 4);
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            const uint32_t index = y * side + x, a = y * row + x;
            uint32_t quad[] = {a, a + 1, a + row + 1, a + row};
            if (index % 1000 == 999) {
                quad[2] = quad[1];  // irregular: one vertex named twice
            }
            const uint32_t cells = std::max(side / surfaceBlock, 1u);
            mesh.addPolygon(quad, y % 10 == 9 ? meshio::patchType : meshio::faceType, 0,
                            surfaces[(y / surfaceBlock * cells + x / surfaceBlock) % 64],
                            parts[(y / partBlock * 4 + x / partBlock) % 16],
                            colors[(y / colorBlock + x / colorBlock) % 13]);
            if (index % 100 == 0) {
                mesh.selection.polygons.push_back(index);
            }
        }
    }
    return mesh;
}

// The mesh as an OBJ file would hold it: points, then the faces with a
// usemtl and a g wherever the surface or part changes (colours have no
// place in OBJ).
std::string objText(const meshio::Mesh &mesh) {
    std::string text;
    char line[96];
    for (const auto &p : mesh.points) {
        text.append(line, size_t(std::snprintf(line, sizeof line, "v %g %g %g\n", p[0], p[1], p[2])));
    }
    meshio::NameId surface = meshio::noName, part = meshio::noName;
    for (const meshio::Polygon &polygon : mesh.polygons) {
        if (polygon.surface != surface) {
            surface = polygon.surface;
            text += "usemtl " + mesh.names[surface] + "\n";
        }
        if (polygon.part != part) {
            part = polygon.part;
            text += "g " + mesh.names[part] + "\n";
        }
        text += 'f';
        for (uint32_t v : mesh.verticesOf(polygon)) {
            text += ' ' + std::to_string(v + 1);
        }
        text += '\n';
    }
    return text;
}

// The sample files, written once for all benchmarks and removed at exit.
class Files {
public:
    static const std::string &path(uint32_t side, meshio::Format format) {
        static Files files;
        auto key = std::make_pair(side, format);
        auto found = files.paths_.find(key);
        if (found == files.paths_.end()) {
            found = files.paths_.emplace(key, files.write(side, format)).first;
        }
        return found->second;
    }

private:
    Files() : dir_(std::filesystem::temp_directory_path() / ("wextools-bench-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir_);
    }
    ~Files() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    std::string write(uint32_t side, meshio::Format format) {
        meshio::Mesh mesh = benchMesh(side);
        const char *extension = format == meshio::Format::Lwo ? ".lwo" : format == meshio::Format::Json ? ".json" : ".obj";
        std::string path = (dir_ / ("quads-" + std::to_string(side) + extension)).string();
        if (format == meshio::Format::Obj) {
            std::ofstream(path, std::ios::binary) << objText(mesh);
        } else {
            meshio::writeMesh(mesh, path);
        }
        return path;
    }

    std::filesystem::path dir_;
    std::map<std::pair<uint32_t, meshio::Format>, std::string> paths_;
};

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
double statusBytes(const std::string &field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stod(line.substr(field.size() + 1)) * 1024;
        }
    }
    return 0;
}

double arrayBytes(const meshio::Mesh &mesh) {
    return double(mesh.points.size() * sizeof mesh.points[0] + mesh.pointLayers.size() * sizeof(uint32_t) +
                  mesh.vertices.size() * sizeof(uint32_t) + mesh.polygons.size() * sizeof(meshio::Polygon) +
                  mesh.selection.polygons.size() * sizeof(uint32_t));
}

void readFile(benchmark::State &state, meshio::Format format) {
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

void sizes(benchmark::internal::Benchmark *benchmark) {
    benchmark->Arg(1024)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
    if (const char *large = std::getenv("WEXTOOLS_BENCH_LARGE"); large != nullptr && std::string(large) == "1") {
        benchmark->Arg(2048);
    }
}
BENCHMARK(BM_ReadLwoFile)->Apply(sizes);
BENCHMARK(BM_ReadObjFile)->Apply(sizes);
BENCHMARK(BM_ReadJsonFile)->Apply(sizes);

void BM_WriteLwo(benchmark::State &state) {
    const meshio::Mesh mesh = benchMesh(uint32_t(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(meshio::writeLwo(mesh, "quads.lwo").size());
    }
}
BENCHMARK(BM_WriteLwo)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_WriteJson(benchmark::State &state) {
    const meshio::Mesh mesh = benchMesh(uint32_t(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(meshio::writeJson(mesh).size());
    }
}
BENCHMARK(BM_WriteJson)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace

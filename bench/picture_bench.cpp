// wextools run --picture on polygons that cross themselves everywhere: a
// bow that names the same four points over and over, and a star through
// points on a circle. The time per vertex must not grow with the count of
// vertices (the fitted complexity is O(N)). Each run is the whole program.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_support.h"

namespace {

#ifdef WEXTOOLS_CLI_PATH

namespace fs = std::filesystem;

fs::path scratch(const std::string &name)
{
    fs::path dir = fs::temp_directory_path() / ("wextools-picture-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir / name;
}

std::string bowMesh(size_t vertices)
{
    fs::path path = scratch("bow" + std::to_string(vertices) + ".obj");
    std::ofstream obj(path);
    obj << "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf";
    const int order[] = {1, 3, 2, 4};
    for (size_t i = 0; i < vertices; ++i) obj << ' ' << order[i % 4];
    obj << '\n';
    return path.string();
}

std::string starMesh(size_t vertices)
{
    fs::path path = scratch("star" + std::to_string(vertices) + ".obj");
    std::ofstream obj(path);
    size_t step = vertices / 2 - 1;
    for (size_t i = 0; i < vertices; ++i) {
        double angle = 2 * M_PI * double(i * step % vertices) / double(vertices);
        obj << "v " << std::cos(angle) << ' ' << std::sin(angle) << " 0\n";
    }
    obj << 'f';
    for (size_t i = 1; i <= vertices; ++i) obj << ' ' << i;
    obj << '\n';
    return path.string();
}

int drawPicture(const std::string &mesh, const std::string &png)
{
    pid_t child = fork();
    if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execl(WEXTOOLS_CLI_PATH, WEXTOOLS_CLI_PATH, "run", mesh.c_str(), "TrovaFace", "--picture", png.c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

template <std::string (*Make)(size_t)>
void PicturePerVertex(benchmark::State &state)
{
    auto vertices = static_cast<size_t>(state.range(0));
    std::string mesh = Make(vertices), png = scratch("picture.png").string();
    for (auto _ : state)
        if (drawPicture(mesh, png) != 0) state.SkipWithError("wextools run --picture failed");
    state.SetComplexityN(state.range(0));
    state.counters["per_vertex"] = benchmark::Counter(double(vertices), benchmark::Counter::kIsIterationInvariantRate |
                                                                            benchmark::Counter::kInvert);
    fs::remove_all(fs::path(png).parent_path());
}
#endif

}  // namespace

// Bows up to 65,536 vertices and stars up to 16,384; four times more of
// each in the full run.
void benchsupport::registerPictureBenchmarks()
{
#ifdef WEXTOOLS_CLI_PATH
    struct Shape {
        const char *name;
        void (*bench)(benchmark::State &);
        int64_t largest;  // vertices, in the quick run
    };
    const int64_t more = fullRun() ? 4 : 1;
    for (const Shape &shape : {Shape{"PicturePerVertex<bowMesh>", PicturePerVertex<bowMesh>, 65536},
                               Shape{"PicturePerVertex<starMesh>", PicturePerVertex<starMesh>, 16384}})
        benchmark::RegisterBenchmark(shape.name, shape.bench)
            ->RangeMultiplier(4)
            ->Range(4096, shape.largest * more)
            ->Complexity(benchmark::oN)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
#endif
}

// wextools batch over many small files against one: the time per file must
// not grow with the number of files. Each run is the whole program, as a
// script calls it (start, module checks, workers, every file's line).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "cli/running/folder_files.h"

namespace {

#ifdef WEXTOOLS_CLI_PATH

namespace fs = std::filesystem;

// A small mesh (a 3 x 3 grid of quads, one folded onto itself), as files.
const char *const smallMesh = R"({"points": [[0,0,0],[1,0,0],[2,0,0],[3,0,0],[0,1,0],[1,1,0],[2,1,0],[3,1,0],
  [0,2,0],[1,2,0],[2,2,0],[3,2,0],[0,3,0],[1,3,0],[2,3,0],[3,3,0]],
  "polygons": [{"vertices": [0,1,5,4]}, {"vertices": [1,2,6,5]}, {"vertices": [2,3,7,6]},
    {"vertices": [4,5,9,8]}, {"vertices": [5,6,10,6]}, {"vertices": [6,7,11,10]},
    {"vertices": [8,9,13,12]}, {"vertices": [9,10,14,13]}, {"vertices": [10,11,15,14]}]})";

// count files and a list naming them, made once per count.
std::string makeFiles(size_t count)
{
    fs::path dir =
        fs::temp_directory_path() / ("wextools-batch-bench-" + std::to_string(getpid()) + "-" + std::to_string(count));
    fs::create_directories(dir);
    std::ofstream list(dir / "names.txt");
    for (size_t i = 0; i < count; ++i) {
        fs::path file = dir / ("mesh" + std::to_string(i) + ".json");
        std::ofstream(file) << smallMesh;
        list << file.string() << '\n';
    }
    return (dir / "names.txt").string();
}

int runBatch(const std::string &list)
{
    pid_t child = fork();
    if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execl(WEXTOOLS_CLI_PATH, WEXTOOLS_CLI_PATH, "batch", "Sel_IrregulaPol", "--list", list.c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BatchPerFile(benchmark::State &state)
{
    size_t count = static_cast<size_t>(state.range(0));
    std::string list = makeFiles(count);
    for (auto _ : state) {
        int status = runBatch(list);
        if (status != 3) state.SkipWithError("wextools batch did not report the findings");
    }
    state.counters["per_file"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["files"] = double(count);
    fs::remove_all(fs::path(list).parent_path());
}
#endif

// A chain of folders depth deep, a mesh file in every 100th, in a folder of
// its own; removed when it goes.
class DeepTree {
public:
    explicit DeepTree(size_t depth)
        : root_(std::filesystem::temp_directory_path() /
                ("wextools-walk-bench-" + std::to_string(getpid()) + "-" + std::to_string(depth)))
    {
        std::string folder = root_.string();
        for (size_t level = 0; level < depth; ++level) {
            std::filesystem::create_directory(folder);
            if (level % 100 == 0) std::ofstream(folder + "/m.json") << "{}";
            folder += "/d";
        }
    }
    ~DeepTree() { std::filesystem::remove_all(root_); }
    std::string path() const { return root_.string(); }

private:
    std::filesystem::path root_;
};

// The walk of a folder for its mesh files, by its depth: the time per
// folder must not grow with the depth.
void FolderWalkByDepth(benchmark::State &state)
{
    size_t depth = static_cast<size_t>(state.range(0));
    DeepTree tree(depth);
    for (auto _ : state) {
        cli::FolderFiles files = cli::meshFilesIn(tree.path(), false);
        if (files.files.size() != (depth + 99) / 100) state.SkipWithError("the walk missed files");
        benchmark::DoNotOptimize(files);
    }
    state.counters["per_folder"] =
        benchmark::Counter(double(depth), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

// 1 and 100 files; 10,000 too in the full run. Folders 500 and 2,000 deep
// (the deepest whose paths the system still takes whole).
void benchsupport::registerBatchBenchmarks()
{
#ifdef WEXTOOLS_CLI_PATH
    benchmark::internal::Benchmark *b = benchmark::RegisterBenchmark("BatchPerFile", BatchPerFile)->Arg(1)->Arg(100);
    if (fullRun()) b->Arg(10000);
    b->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
    benchmark::RegisterBenchmark("FolderWalkByDepth", FolderWalkByDepth)
        ->Arg(500)
        ->Arg(2000)
        ->Unit(benchmark::kMillisecond);
}

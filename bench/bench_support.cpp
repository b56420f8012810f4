#include "bench/bench_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <unistd.h>

namespace benchsupport {

namespace {

std::vector<uint32_t> chosenSizes = {20, 22};

// The empty callback of the unit pass.
int32_t visitNothing(void *, ElementId) { return 0; }

int32_t scanEveryPolygon(int32_t, GlobalLookup, CommandInterface *commands, void *)
{
    EditSession *session = commands->beginEdit(0, 0, EDIT_OPTIONS_SELECTION);
    if (session == nullptr) return 2;
    session->fastScanPolygons(session->state, visitNothing, nullptr, LAYER_SCOPE_FOREGROUND, 0);
    session->finishEdit(session->state, FINISH_DISCARD, 0);
    return 0;
}

// A few passes first, so that the first benchmark of a size finds the
// host as the later ones do.
void warmUp(sim::Host &host)
{
    for (int round = 0; round < 5; ++round) sim::runActivation(scanEveryPolygon, host);
    host.clearRecords();
}

std::unique_ptr<Fixture> current;

// Shows only the median of the rounds on the console; the other formats
// (--benchmark_format=json, csv) get every aggregate.
// Each row is named by what it measures alone, without the settings of
// the rounds, which are the same for all.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    MedianReporter() : ConsoleReporter(isatty(1) != 0 ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run> &runs) override
    {
        std::vector<Run> shown;
        for (Run run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            run.run_type = Run::RT_Iteration;
            run.run_name.min_time.clear();
            run.run_name.iterations.clear();
            run.run_name.repetitions.clear();
            run.run_name.time_type.clear();
            shown.push_back(run);
        }
        if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
    }
};

// Takes --quads=N,N,... out of the arguments.
void takeSizes(int &argc, char **argv)
{
    const char *flag = "--quads=";
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], flag, std::strlen(flag)) != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        chosenSizes.clear();
        for (const char *p = argv[i] + std::strlen(flag); *p != '\0';) {
            char *end = nullptr;
            unsigned long n = std::strtoul(p, &end, 10);
            if (end == p || n > 26) throw std::invalid_argument("--quads: exponents of 2 from 0 to 26");
            chosenSizes.push_back(static_cast<uint32_t>(n));
            p = *end == ',' ? end + 1 : end;
        }
    }
    argc = kept;
}

bool consoleFormat(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_format=", 19) == 0) return std::strcmp(argv[i] + 19, "console") == 0;
    return true;
}

}  // namespace

const sim::Module &module()
{
    static std::unique_ptr<sim::Module> loaded = [] {
        std::string error;
        auto m = sim::Module::load(WEXTOOLS_MODULE_PATH, error);
        if (!m) {
            std::fprintf(stderr, "cannot load the module: %s\n", error.c_str());
            std::exit(1);
        }
        return m;
    }();
    return *loaded;
}

void Fixture::reset()
{
    sim::Mesh &mesh = host->mesh();
    for (sim::Kind kind : {sim::Kind::Point, sim::Kind::Polygon, sim::Kind::Edge}) {
        mesh.clearSelection(kind);
        for (uint32_t index : selected[static_cast<size_t>(kind)]) mesh.setSelected(kind, index, true);
    }
    host->clearRecords();
}

Fixture &fixture(uint32_t log2Quads)
{
    if (current && current->log2Quads == log2Quads) return *current;
    current.reset();
    auto f = std::make_unique<Fixture>();
    f->log2Quads = log2Quads;
    f->host = std::make_unique<sim::Host>(benchmesh::toSimMesh(benchmesh::makeBenchMesh(log2Quads)));
    f->host->setProductWord(sim::Host::productWord(3000, 10));
    f->host->setAnsiCodePage(1252);
    f->polygons = f->host->mesh().polygonCount();
    for (sim::Kind kind : {sim::Kind::Point, sim::Kind::Polygon, sim::Kind::Edge})
        f->selected[static_cast<size_t>(kind)] = f->host->mesh().selected(kind);
    warmUp(*f->host);
    current = std::move(f);
    return *current;
}

double timePass(Fixture &f)
{
    auto start = std::chrono::steady_clock::now();
    sim::runActivation(scanEveryPolygon, *f.host);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.host->clearRecords();
    return seconds;
}

bool runCommand(benchmark::State &state, Fixture &f, const char *command)
{
    std::optional<int32_t> result = module().run(command, *f.host);
    if (result == 0 && f.host->breaches().empty()) return true;
    std::string why = std::string(command) + ": result " + std::to_string(result.value_or(-1));
    if (!f.host->breaches().empty()) why += ", breach: " + f.host->breaches().front();
    state.SkipWithError(why.c_str());
    return false;
}

const std::vector<uint32_t> &sizes() { return chosenSizes; }

std::string sizeLabel(uint32_t log2Quads)
{
    std::string label = "q";
    label += std::to_string(log2Quads);
    return label;
}

benchmark::internal::Benchmark *rounds(benchmark::internal::Benchmark *b, int64_t iterations)
{
    b->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseManualTime();
    return iterations > 0 ? b->Iterations(iterations) : b->MinTime(0.05);
}

}  // namespace benchsupport

int main(int argc, char **argv)
{
    try {
        benchsupport::takeSizes(argc, argv);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
    bool console = benchsupport::consoleFormat(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    for (uint32_t log2Quads : benchsupport::sizes()) {
        benchsupport::registerHostBenchmarks(log2Quads);
        benchsupport::registerCommandBenchmarks(log2Quads);
    }
    benchsupport::registerToolBenchmarks();
    if (console) {
        benchsupport::MedianReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}

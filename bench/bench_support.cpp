#include "bench/bench_support.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <stdexcept>

#include <unistd.h>

namespace benchsupport {

namespace {

bool full = false;
std::vector<uint32_t> chosenSizes;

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
    explicit MedianReporter(int fd = STDOUT_FILENO) : ConsoleReporter(isatty(fd) != 0 ? OO_ColorTabular : OO_Tabular) {}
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

// A measure as the tables of docs/performance.md give it: three figures, or the whole
// number of a larger one.
std::string figures(double value)
{
    char text[32];
    const char *format = value >= 100 ? "%.0f" : value >= 10 ? "%.1f" : value >= 1 ? "%.2f" : "%.3f";
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The words of docs/performance.md for the files' benchmarks (meshio_bench.cpp), after
// "2^N quads, ".
struct FileRow {
    const char *benchmark;
    const char *words;
};
const FileRow fileRows[] = {
    {"BM_ReadLwoFile", "reading the host's object format"},
    {"BM_ReadObjFile", "reading OBJ"},
    {"BM_ReadJsonFile", "reading JSON"},
    {"BM_ConvertLwo", "converting it (host's object format) into the host's mesh, copied"},
    {"BM_ConvertLwoTaken", "the same, its arrays taken over"},
    {"BM_ConvertObj", "converting OBJ, copied"},
    {"BM_ConvertJson", "converting JSON, copied (derives the edges of its edge selection)"},
    {"BM_ConvertJsonTaken", "converting JSON, taken over"},
};

// The console's rows on standard error as they come, and once all have run
// the tables of docs/performance.md on standard output: the host's and the commands'
// rows by size (time, time per polygon, passes, each the median of the
// rounds), then the one-polygon rows and the files' rows.
class TableReporter : public MedianReporter {
public:
    TableReporter() : MedianReporter(STDERR_FILENO)
    {
        SetOutputStream(&std::cerr);
        SetErrorStream(&std::cerr);
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        MedianReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1 && !run.report_big_o;
            if (!run.error_occurred && (median || single)) take(run);
        }
    }

    void Finalize() override
    {
        MedianReporter::Finalize();
        writeBySize(std::cout);
        writeOthers(std::cout);
    }

private:
    struct Measure {
        double milliseconds;
        std::map<std::string, double> counters;
    };
    std::vector<std::string> bySizeRows_, sizes_;
    std::map<std::pair<std::string, std::string>, Measure> bySize_;  // by row and size
    struct Row {
        std::string label;
        double milliseconds;
        std::string shows;  // the measure per element, or the file's size and memory
    };
    std::vector<Row> polygonRows_, fileRows_;

    void take(const Run &run)
    {
        Measure measure{run.GetAdjustedRealTime(), {}};
        for (const auto &[name, counter] : run.counters) measure.counters[name] = counter.value;
        const std::string &name = run.run_name.function_name;
        if (name.size() > 1 && name[0] == 'q' && std::isdigit(static_cast<unsigned char>(name[1])) &&
            name.find('/') != std::string::npos) {
            std::string size = name.substr(1, name.find('/') - 1), row = name.substr(name.find('/') + 1);
            if (std::find(sizes_.begin(), sizes_.end(), size) == sizes_.end()) sizes_.push_back(size);
            if (std::find(bySizeRows_.begin(), bySizeRows_.end(), row) == bySizeRows_.end()) bySizeRows_.push_back(row);
            bySize_[{row, size}] = measure;
        } else if (const std::string polygon = "one polygon of 100000 vertices/"; name.rfind(polygon, 0) == 0) {
            polygonRows_.push_back({"one polygon of 100,000 vertices, " + name.substr(polygon.size()),
                                    measure.milliseconds, figures(measure.counters["ns/vertex"]) + " ns/vertex"});
        } else {
            for (const FileRow &row : fileRows)
                if (name == row.benchmark) fileRows_.push_back(fileRow(row, run, measure));
        }
    }

    // The arguments of a file's benchmark are the side of the square of quads.
    static Row fileRow(const FileRow &row, const Run &run, Measure &measure)
    {
        const double side = std::strtod(run.run_name.args.c_str(), nullptr);
        Row out{"2^" + std::to_string(std::lround(2 * std::log2(side))) + " quads, " + row.words, measure.milliseconds,
                ""};
        auto whole = [&](const char *counter, double unit = 1) {
            return std::to_string(std::lround(measure.counters[counter] / unit));
        };
        if (measure.counters.count("file_MB"))
            out.shows = whole("file_MB") + " MB file, peak " + whole("peak_MB") + " MB, " +
                        whole("bytes_per_second", 1 << 20) + " MB/s";
        else  // an inverted rate: seconds per polygon
            out.shows = figures(measure.counters["ns/polygon"] * 1e9) + " ns/polygon";
        return out;
    }

    void writeBySize(std::ostream &out) const
    {
        if (bySizeRows_.empty()) return;
        out << "| benchmark |";
        for (const std::string &size : sizes_) out << " 2^" << size << ": ms | ns/polygon | passes |";
        out << "\n|---|";
        for (size_t i = 0; i < sizes_.size(); ++i) out << "---:|---:|---:|";
        out << '\n';
        for (const std::string &row : bySizeRows_) {
            out << "| " << row << " |";
            for (const std::string &size : sizes_) {
                auto found = bySize_.find({row, size});
                if (found == bySize_.end()) {
                    out << " | | |";
                    continue;
                }
                const Measure &m = found->second;
                auto counter = [&](const char *name) {
                    auto value = m.counters.find(name);
                    return value == m.counters.end() ? std::string() : figures(value->second);
                };
                out << ' ' << figures(m.milliseconds) << " | " << counter("ns/polygon") << " | " << counter("passes")
                    << " |";
            }
            out << '\n';
        }
    }

    void writeOthers(std::ostream &out) const
    {
        if (polygonRows_.empty() && fileRows_.empty()) return;
        out << "\n| benchmark | ms | |\n|---|---:|---|\n";
        for (const std::vector<Row> *rows : {&polygonRows_, &fileRows_})
            for (const Row &row : *rows)
                out << "| " << row.label << " | " << figures(row.milliseconds) << " | " << row.shows << " |\n";
    }
};

// Takes this program's own options out of the arguments: --full,
// --quads=N,N,... and --table (which it tells).
bool takeOptions(int &argc, char **argv)
{
    const char *quads = "--quads=";
    bool table = false, sized = false;
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--full") == 0) {
            full = true;
        } else if (std::strcmp(argv[i], "--table") == 0) {
            table = true;
        } else if (std::strncmp(argv[i], quads, std::strlen(quads)) == 0) {
            sized = true;
            chosenSizes.clear();
            for (const char *p = argv[i] + std::strlen(quads); *p != '\0';) {
                char *end = nullptr;
                unsigned long n = std::strtoul(p, &end, 10);
                if (end == p || n > 26) throw std::invalid_argument("--quads: exponents of 2 from 0 to 26");
                chosenSizes.push_back(static_cast<uint32_t>(n));
                p = *end == ',' ? end + 1 : end;
            }
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    if (!sized) chosenSizes = full ? std::vector<uint32_t>{20, 22} : std::vector<uint32_t>{20};
    return table;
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

bool fullRun() { return full; }

const std::vector<uint32_t> &sizes() { return chosenSizes; }

std::string sizeLabel(uint32_t log2Quads)
{
    std::string label = "q";
    label += std::to_string(log2Quads);
    return label;
}

benchmark::internal::Benchmark *rounds(benchmark::internal::Benchmark *b, int64_t iterations)
{
    b->Repetitions(full ? 7 : 3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseManualTime();
    return b->Iterations(iterations > 0 ? iterations : full ? 10 : 5);
}

}  // namespace benchsupport

int main(int argc, char **argv)
{
    bool table = false;
    try {
        table = benchsupport::takeOptions(argc, argv);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
    bool console = benchsupport::consoleFormat(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchsupport::registerBatchBenchmarks();
    benchsupport::registerFileBenchmarks();
    benchsupport::registerPictureBenchmarks();
    for (uint32_t log2Quads : benchsupport::sizes()) {
        benchsupport::registerHostBenchmarks(log2Quads);
        benchsupport::registerCommandBenchmarks(log2Quads);
    }
    benchsupport::registerToolBenchmarks();
    if (table) {
        benchsupport::TableReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else if (console) {
        benchsupport::MedianReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}

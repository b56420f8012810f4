// What the benchmarks share: the module, the benchmark mesh on a simulated
// host (one size at a time, kept from one benchmark to the next), the
// time of the unit pass, and timing that leaves the resetting out.
//
// A pass is one fast scan over every polygon with an empty callback,
// through the same host. Every command benchmark reports its time, its
// time per polygon and its time in passes, each run divided by a pass
// timed just before it.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_mesh.h"
#include "sim/sim.h"

namespace benchsupport {

const sim::Module &module();

// The benchmark mesh of 2^log2Quads quads on a host of build 3000, major
// version 10 (as the previewer's default), code page 1252.
struct Fixture {
    uint32_t log2Quads = 0;
    size_t polygons = 0;
    std::unique_ptr<sim::Host> host;
    std::vector<uint32_t> selected[3];  // the mesh's own selection, by kind
    std::vector<std::string> warmed;    // commands already run once on this host

    // Puts the mesh's own selection back and empties the host's records.
    void reset();
};

// The fixture of that size; the one of another size is dropped first.
Fixture &fixture(uint32_t log2Quads);

// The time of one pass on the fixture's host, now.
double timePass(Fixture &f);

// Times only run(), after prepare() for each iteration; sets the time per
// polygon ("ns/polygon") and the time in passes ("passes"). Each iteration
// also times one pass just before the run, so that the passes are those of
// the moment, on a machine whose speed drifts as other work comes and goes.
template <class Prepare, class Run>
void timeRuns(benchmark::State &state, Fixture &f, Prepare prepare, Run run)
{
    double total = 0, passes = 0;
    for (auto _ : state) {
        prepare();
        passes += timePass(f);
        auto start = std::chrono::steady_clock::now();
        run();
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        total += took.count();
    }
    double mean = state.iterations() > 0 ? total / double(state.iterations()) : 0.0;
    state.counters["ns/polygon"] = mean * 1e9 / double(f.polygons);
    state.counters["passes"] = passes > 0 ? total / passes : 0.0;
}

// Runs a command on the fixture's host, checking that it kept every rule of
// the host; false (with the benchmark marked as failed) otherwise.
bool runCommand(benchmark::State &state, Fixture &f, const char *command);

// "q20" for 2^20 quads: the first part of every benchmark's name.
std::string sizeLabel(uint32_t log2Quads);

// The full run (--full) or the quick one (the default): the quick run
// measures every benchmark on 2^20 quads in three rounds of five runs, and
// the batch and picture benchmarks on their smaller inputs; the full run
// adds 2^22 quads and the larger inputs, in seven rounds of ten runs.
bool fullRun();

// The sizes to run: 2^20 (and 2^22 in the full run) unless --quads=N,...
// says otherwise.
const std::vector<uint32_t> &sizes();

// Each benchmark file registers its benchmarks through one of these, those
// on the benchmark mesh once per size, all of one size together.
void registerHostBenchmarks(uint32_t log2Quads);
void registerCommandBenchmarks(uint32_t log2Quads);
void registerToolBenchmarks();
void registerFileBenchmarks();
void registerBatchBenchmarks();
void registerPictureBenchmarks();

// The rounds of the run (seven in the full run, three in the quick one),
// the median shown: how every benchmark on the simulated host is run. Each
// round runs that many times (ten in the full run, five in the quick one,
// unless iterations says), so that the untimed resetting and pass of each
// run cost the same for a command of 0.03 ms as for one of 30.
benchmark::internal::Benchmark *rounds(benchmark::internal::Benchmark *b, int64_t iterations = 0);

}  // namespace benchsupport

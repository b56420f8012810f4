// wextools batch: the same commands over many mesh files, one line of JSON
// per file, in parallel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/outputs/report.h"
#include "cli/running/mesh_run.h"

namespace cli {

struct BatchOptions {
    std::string modulePath;
    RunSettings settings;
    std::vector<std::string> files;  // mesh files or folders of them; "-" reads their names from standard input
    std::vector<std::string> lists;  // files that name mesh files, one a line
    unsigned jobs = 0;               // worker processes; 0: one per usable core
    bool followLinks = false;        // in folders, follow symbolic links that lead out of them too
    int formatVersion = reportFormatVersion;  // of the reports in the lines
    bool timings = false;                     // each report with how long its steps took
};

struct BatchFiles {
    std::vector<std::string> names;  // in order, each folder's mesh files in its place
    size_t linksNotFollowed = 0;     // symbolic links out of the folders, passed over
};

// What became of one file, in the order of concern: the worst of any file
// is what became of the batch. Clean: nothing found; Empty: nothing found,
// and the foreground holds no polygons for the commands to check; Found:
// something of the selection mode's kind selected in the foreground;
// Error: the file could not be read or checked; Failed: the module could
// not be loaded or broke a host rule.
enum class Outcome : uint8_t { Clean, Empty, Found, Error, Failed };

// Checks every file as wextools run would check it alone (the module loaded
// afresh for each, so that nothing carries from one file to the next) and
// writes one JSON object per file to standard output, in the order the files
// were named; then a summary line to standard error. A worker process that
// ends abnormally costs the file it was checking, which is reported as
// failed, and a new worker takes over. Returns the worst outcome.
Outcome runBatch(const BatchOptions &options);

// The cores this process may use, at least 1: those its CPU affinity
// allows, fewer when its cgroup (version 2), or one above it, has a CPU
// quota (cpu.max "QUOTA PERIOD": QUOTA / PERIOD cores, rounded up).
unsigned usableCores();
// The same from its parts: the count of cores the affinity allows, and the
// cpu.max files of the process's cgroup and those above it (a file that is
// missing or says "max" sets no quota).
unsigned usableCores(unsigned affinityCores, const std::vector<std::string> &cpuMaxFiles);

// The mesh files the options name, in order, a folder standing for its mesh
// files (folder_files.h). Throws UsageError when a list or a folder named
// cannot be read, or nothing is named.
BatchFiles batchFiles(const BatchOptions &options);

}  // namespace cli

// wextools batch: the same commands over many mesh files, one line of JSON
// per file, in parallel.
#pragma once

#include <string>
#include <vector>

#include "cli/running/mesh_run.h"

namespace cli {

struct BatchOptions {
    std::string modulePath;
    RunSettings settings;
    std::vector<std::string> files;  // mesh files; "-" reads their names from standard input
    std::vector<std::string> lists;  // files that name mesh files, one a line
    unsigned jobs = 0;               // worker processes; 0: one per core
};

// Checks every file as wextools run would check it alone (the module loaded
// afresh for each, so that nothing carries from one file to the next) and
// writes one JSON object per file to standard output, in the order the files
// were named; then a summary line to standard error. A worker process that
// ends abnormally costs the file it was checking, which is reported as
// failed, and a new worker takes over. Returns the exit status: 0 nothing
// found, 3 something found, 2 some file could not be read or checked, 1 the
// module could not be loaded or broke a host rule (the highest concern wins:
// 1, then 2, then 3).
int runBatch(const BatchOptions &options);

// The mesh files the options name, in order. Throws UsageError when a list
// cannot be read or nothing is named.
std::vector<std::string> batchFiles(const BatchOptions &options);

}  // namespace cli

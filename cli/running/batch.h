// wextools batch: the same commands over many mesh files, one line of JSON
// per file, in parallel.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/outputs/report.h"
#include "cli/running/batch_verdict.h"
#include "cli/running/list_limits.h"
#include "cli/running/mesh_run.h"
#include "cli/running/seen_file.h"
#include "cli/running/shard.h"
#include "cli/running/usable_cores.h"

namespace cli {

// The most worker processes --jobs asks for, and the longest --file-timeout
// (a week, in seconds).
constexpr unsigned maxBatchJobs = 4096;
constexpr int64_t maxFileTimeout = 7 * 24 * 3600;

struct BatchOptions {
    std::string modulePath;
    RunSettings settings;
    std::vector<std::string> files;  // mesh files or folders of them; "-" reads their names from standard input
    std::vector<std::string> lists;  // files that name mesh files, one a line
    unsigned jobs = 0;               // worker processes; 0: one per usable core
    bool followLinks = false;        // in folders, follow symbolic links that lead out of them too
    int formatVersion = reportFormatVersion;          // of the reports in the lines
    bool timings = false;                             // each report with how long its steps took
    ListLimits listLimits;                            // what the lists and standard input may hold
    std::optional<std::chrono::seconds> fileTimeout;  // the longest one file's check may take; none: no limit
    std::optional<Shard> shard;                       // check this share of the files only (--shard K/N)
};

struct BatchFiles {
    std::vector<std::string> names;  // in order, each folder's mesh files in its place
    std::vector<SeenFile> seen;      // for each name, what a folder's walk found there
    size_t linksNotFollowed = 0;     // symbolic links out of the folders, passed over
    size_t foldersNotListed = 0;     // folders within them that could not be listed whole
    size_t beforeShard = 0;          // with a shard, the files named, of which names are the shard's
};

// Checks every file as wextools run would check it alone (the module loaded
// afresh for each, so that nothing carries from one file to the next) and
// writes one JSON object per file to standard output, in the order the files
// were named; then a summary line to standard error. A worker process that
// ends abnormally costs the file it was checking, which is reported as
// failed, and a new worker takes over; so does one whose file takes longer
// than the file timeout, which is ended.
BatchOutcome runBatch(const BatchOptions &options);

// A file's check, as a task mode (cli/children/task_modes.h): given the
// module, the settings and the file, it checks it as a worker's task does.
void checkTaskMode(children::TaskContext &task);

// The mesh files the options name, in order: the arguments, with the names
// on standard input where "-" stands, then each list's, a folder standing
// for its mesh files (folder_files.h). Throws UsageError when a list or a
// folder named cannot be read, the lists go past the list limits or hold a
// name with a NUL byte, or nothing is named.
BatchFiles batchFiles(const BatchOptions &options);

}  // namespace cli

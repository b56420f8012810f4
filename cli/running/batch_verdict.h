// What batch makes of one file's run, and of the whole batch: the rules
// by which a file is clean, empty, found, an error or failed, and by which
// the batch's exit status tells a pipeline what it found and what it could
// not check.
#pragma once

#include <cstdint>
#include <string>

#include "cli/outputs/run_report.h"
#include "cli/running/mesh_run.h"

namespace cli {

// What became of one file, in the order of concern: the worst of any file
// is what became of the batch. Clean: nothing found; Empty: nothing found,
// and the foreground holds no polygons for the commands to check; Found:
// something of the selection mode's kind selected in the foreground;
// Error: the file could not be read or checked; Failed: the module could
// not be loaded or broke a host rule.
enum class Outcome : uint8_t { Clean, Empty, Found, Error, Failed };

// A file's outcome from its report, and for an Error why the report does
// not stand: a dialog the commands opened that no answer was given for,
// which the run cancelled, so that the commands did not do what was asked.
struct FileVerdict {
    Outcome outcome;
    std::string error;  // for an Error
};
FileVerdict verdictOf(const RunReport &report, const RunSettings &settings);

// What became of the batch: the worst outcome of any file, and whether any
// was found (which a worse outcome elsewhere does not hide).
struct BatchOutcome {
    Outcome worst = Outcome::Clean;
    bool found = false;
};

}  // namespace cli

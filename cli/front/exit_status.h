// The exit statuses of wextools, and the failure that is not the input's fault.
#pragma once

#include <new>
#include <stdexcept>
#include <string>

namespace cli {

enum ExitStatus : int {
    exitOk = 0,        // all went well; for batch: every file read, nothing found
    exitFailure = 1,   // the module cannot be loaded or broke a host rule
    exitBadInput = 2,  // a bad command line or mesh file, or an output that cannot be written whole;
                       // for batch: some file could not be read or checked
    exitFound = 3,     // batch only: every file read, and something found in at least one
};

// A failure that is not the input's fault: exit status 1.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Memory ran out while working on a file: exit status 2, one line naming the
// file and what was being done.
class OutOfMemory : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs one stage of the work on a file ("reading", "drawing", ...), telling
// running out of memory in it by the file and the stage.
template <typename Work>
auto inStage(const std::string &file, const char *stage, Work work) -> decltype(work())
{
    try {
        return work();
    } catch (const std::bad_alloc &) {
        throw OutOfMemory(file + ": out of memory while " + stage);
    }
}

}  // namespace cli

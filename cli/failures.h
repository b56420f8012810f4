// What the program throws when it cannot go on, in every folder of cli/:
// bad input, a failure that is not the input's fault, memory running out in
// a stage of the work. The front turns each into its exit status and one
// line on standard error.
#pragma once

#include <new>
#include <stdexcept>
#include <string>

namespace cli {

// Bad input on the command line: exit status 2, the message on one line.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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

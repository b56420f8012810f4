// Standard output that keeps the first error of a write to it: the report
// is part of what wextools does, and a report that could not be written
// whole (a full disk behind a redirection, /dev/full) must not end the run
// as if all went well.
#pragma once

#include <streambuf>
#include <vector>

namespace cli {

// While it lives, std::cout writes through it to standard output
// (sysdeps/console.h).
class CheckedOutput final : public std::streambuf {
public:
    CheckedOutput();
    ~CheckedOutput() override;
    CheckedOutput(const CheckedOutput &) = delete;
    CheckedOutput &operator=(const CheckedOutput &) = delete;

    // Writes what is buffered; the errno of the first write that failed, or 0.
    int finish();

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    std::vector<char> buffer_;
    std::streambuf *previous_;
    int error_ = 0;

    bool drain();
};

}  // namespace cli

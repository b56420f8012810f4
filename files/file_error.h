// What every file the program reads or writes fails with.
#pragma once

#include <stdexcept>

namespace files {

// A file that cannot be read or written: the message names the file, where
// in it when that matters (a byte offset, a line) and what is wrong, on one
// line.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace files

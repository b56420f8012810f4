// The limits on the names of files wextools batch reads from its lists.
#pragma once

#include <cstdint>

namespace cli {

// What wextools batch reads as file names from lists and standard input:
// their bytes together and how many names, so that an endless list
// (/dev/zero, yes x) ends with one line instead of all the memory.
struct ListLimits {
    uint64_t bytes = uint64_t(1) << 28;  // list-bytes: 256 MiB
    uint64_t names = uint64_t(1) << 20;  // list-names: 1,048,576
};

}  // namespace cli

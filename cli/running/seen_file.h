// What a folder's walk saw at a path, for the read that comes later to
// hold the path to: the file that was there, or a symbolic link that led
// nowhere. Between the walk and the read a folder on the path may be
// swapped for a link to somewhere else; the read then opens another file,
// which it refuses instead of reading.
#pragma once

#include <cstdint>

namespace cli {

struct SeenFile {
    enum Kind : uint8_t {
        Unseen,        // named on the command line or in a list: whatever is there is read
        File,          // the file of this device and inode
        LeadsNowhere,  // a symbolic link to nothing: the read says so
    };
    Kind kind = Unseen;
    uint64_t device = 0, inode = 0;

    friend bool operator==(const SeenFile &, const SeenFile &) = default;
};

}  // namespace cli

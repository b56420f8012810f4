// Writing an output file whole or not at all. Every file the wextools
// program writes (meshes, pictures) goes through writeWholeFile: the bytes go
// to a new file in the target's folder, which is flushed to the disk and then
// renamed over the target in one step. A reader of the target, a second run
// writing it at the same moment, a kill or a full disk therefore only ever
// see the old file or the new one, never a part of either.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "files/file_error.h"

namespace files {

// The steps of a write that can fail, in the order they come.
enum class WriteStep : uint8_t {
    Inspect,        // looking at the target and the symbolic links to it
    CreateUnnamed,  // a file without a name in the target's folder
    CreateNamed,    // a temporary file beside the target, where the folder's file system has no unnamed files
    Write,
    SetOwner,       // the old file's owner and group, when it has one and they differ
    SetAttributes,  // each of the old file's extended attributes (ACLs, security labels, user.*);
                    // on Windows, its attributes (hidden, system, archive)
    SetMode,        // the old file's permissions, or those of a new file
    Sync,
    Link,  // the unnamed file gets its temporary name
    Close,
    Rename,  // the temporary file replaces the target
};

const char *writeStepName(WriteStep step);

// Consulted before each step: an errno value makes the step fail as the
// system would with that error; 0 lets it run. For tests.
using WriteFault = std::function<int(WriteStep)>;

// Replaces the file at path by data, or leaves it as it was and throws Error
// with one line naming path and the cause (the system's error text).
//
// A symbolic link is followed and its target replaced. The new file takes the
// old one's permissions, and its owner and group and extended attributes
// (ACLs, security labels, user attributes) where the process may give them
// and the file system holds them. A target that is not a regular file (a folder, a device such as
// /dev/full, a pipe) or has other hard links is refused: replacing it would
// not be the file the user has (or, for the links, would part them from it),
// and so is a file the process may not write, as writing it in place would be.
// While the temporary file has a name, a signal that ends the program first
// removes it. On Windows (output_file_windows.cpp) the steps are the
// system's: the old file's attributes and creation time given by the
// writer, the security a new file of the folder has; a read-only file is
// the one the process may not write.
void writeWholeFile(const std::string &path, std::string_view data, const WriteFault &fault = {});

}  // namespace files

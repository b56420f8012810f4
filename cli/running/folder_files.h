// The mesh files of a folder, as wextools batch checks a whole folder: every
// file in it and in the folders within, whose extension names a mesh
// format (.lwo, .obj, .json, any case), in an order that does not change
// from one run to the next.
#pragma once

#include <string>
#include <vector>

#include "cli/running/seen_file.h"

namespace cli {

struct FolderFile {
    std::string path;  // the folder's name joined with the file's path in it
    SeenFile seen;     // what the walk found there
};

// A folder within that the walk could not list, or not list whole.
struct UnreadableFolder {
    std::string path;
    std::string why;  // "cannot read the folder: Permission denied; its files are not checked"
    auto operator<=>(const UnreadableFolder &) const = default;
};

struct FolderFiles {
    std::vector<FolderFile> files;  // sorted by path
    size_t linksNotFollowed = 0;    // symbolic links that lead out of the folder, passed over
    std::vector<UnreadableFolder> unreadable;
};

// The files are sorted by their paths, byte by byte. Each folder is opened
// from the folder it is in, as a folder and never through a symbolic link,
// so that a folder swapped for a link while the walk goes on is passed over
// (and said in unreadable), never followed. A symbolic link the walk meets
// is followed when it leads to a file or folder that the walk finds inside
// the folder, or anywhere with followLinks; a file two paths lead to is
// taken once, by the path without a link (of two such, the first), and a
// folder is never entered twice, so links in a circle end. A link that leads nowhere is taken as
// a file when its name is a mesh file's, so that its check says what is
// wrong. Time and memory grow with the files and folders, whatever the
// depth. Throws UsageError when the folder itself cannot be listed.
FolderFiles meshFilesIn(const std::string &folder, bool followLinks);

}  // namespace cli

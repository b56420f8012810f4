// The mesh files of a folder, as wextools batch checks a whole folder: every
// file in it and in the folders within, whose extension names a mesh
// format (.lwo, .obj, .json, any case), in an order that does not change
// from one run to the next.
#pragma once

#include <string>
#include <vector>

namespace cli {

struct FolderFiles {
    std::vector<std::string> files;       // the folder's name joined with each file's path in it, sorted
    size_t linksNotFollowed = 0;          // symbolic links that lead out of the folder, passed over
    std::vector<std::string> unreadable;  // folders within it that could not be listed, with the cause
};

// The files are sorted by their paths, byte by byte, and each file is taken
// once however many links lead to it. A symbolic link is followed when it
// leads to a file or folder inside the folder, or anywhere with
// followLinks; a folder is never entered twice, so links in a circle end.
// A link that leads nowhere is taken as a file when its name is a mesh
// file's, so that its check says what is wrong. Throws UsageError when the
// folder itself cannot be listed.
FolderFiles meshFilesIn(const std::string &folder, bool followLinks);

}  // namespace cli

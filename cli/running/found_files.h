// What a folder's walk found, as both systems' walks keep it until the walk
// is done, and the one rule that makes it the walk's result.
#pragma once

#include <compare>
#include <string>
#include <tuple>
#include <vector>

#include "cli/running/folder_files.h"

namespace cli {

// A mesh file the walk met at a path, and whether a link on the way led
// there. Ordered with the paths without a link first.
struct FoundFile {
    bool viaLink = false;
    std::string path;
    SeenFile seen;
    auto operator<=>(const FoundFile &other) const
    {
        return std::tie(viaLink, path) <=> std::tie(other.viaLink, other.path);
    }
};

// The walk's result: a file two paths lead to taken once, by the path
// without a link (of two such, the first by path), the files and the
// unreadable folders sorted by path.
FolderFiles folderFilesOf(std::vector<FoundFile> found, std::vector<UnreadableFolder> unreadable,
                          size_t linksNotFollowed);

}  // namespace cli

#include "cli/running/found_files.h"

#include <algorithm>
#include <set>
#include <utility>

namespace cli {

FolderFiles folderFilesOf(std::vector<FoundFile> found, std::vector<UnreadableFolder> unreadable,
                          size_t linksNotFollowed)
{
    FolderFiles files;
    files.linksNotFollowed = linksNotFollowed;
    std::sort(found.begin(), found.end());
    std::set<std::pair<uint64_t, uint64_t>> taken;
    for (FoundFile &file : found)
        if (file.seen.kind != SeenFile::File || taken.insert({file.seen.device, file.seen.inode}).second)
            files.files.push_back({std::move(file.path), file.seen});
    std::sort(files.files.begin(), files.files.end(),
              [](const FolderFile &a, const FolderFile &b) { return a.path < b.path; });
    files.unreadable = std::move(unreadable);
    std::sort(files.unreadable.begin(), files.unreadable.end());
    return files;
}

}  // namespace cli

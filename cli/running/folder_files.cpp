#include "cli/running/folder_files.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "cli/failures.h"
#include "meshio/meshio.h"
#include "sysdeps/names.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

bool inside(const fs::path &target, const fs::path &root)
{
    auto [r, t] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
    return r == root.end();
}

// A file found: its path as named, its canonical path, and whether a link
// led to it (a path without links wins when two lead to one file).
struct Found {
    bool viaLink;
    std::string path;
    fs::path canonical;
    auto operator<=>(const Found &) const = default;
};

class FolderWalk {
public:
    FolderWalk(const fs::path &root, bool followLinks) : root_(root), followLinks_(followLinks) {}

    // The folder and the folders in it; then the folders that links lead
    // to, in sorted order, each one not entered before.
    void run(const fs::path &folder)
    {
        walk(folder, root_, false);
        while (!pending_.empty()) {
            std::sort(pending_.begin(), pending_.end());
            std::vector<std::pair<fs::path, fs::path>> links = std::move(pending_);
            pending_.clear();
            for (const auto &[path, target] : links)
                if (!entered_.contains(target)) walk(path, target, true);
        }
    }

    FolderFiles result;
    std::vector<Found> found;

private:
    void walk(const fs::path &folder, const fs::path &canonical, bool viaLink)
    {
        entered_.insert(canonical);
        std::error_code error;
        fs::directory_iterator entries(folder, error);
        if (error) {
            if (canonical == root_ && !viaLink)
                throw UsageError(sysdeps::nameOf(folder) + ": cannot read the folder: " + error.message());
            result.unreadable.push_back(sysdeps::nameOf(folder) + ": cannot read the folder: " + error.message());
            return;
        }
        for (const fs::directory_entry &entry : entries) take(entry, viaLink);
    }

    void take(const fs::directory_entry &entry, bool viaLink)
    {
        std::error_code error;
        const fs::path &path = entry.path();
        bool meshName = meshio::formatOfPath(sysdeps::nameOf(path)).has_value();
        if (entry.is_symlink(error)) {
            fs::path target = fs::canonical(path, error);
            if (error) {
                if (meshName) found.push_back({true, sysdeps::nameOf(path), path});  // its check says it leads nowhere
                return;
            }
            if (!followLinks_ && !inside(target, root_)) {
                if (meshName || fs::is_directory(target, error)) ++result.linksNotFollowed;
                return;
            }
            if (fs::is_directory(target, error))
                pending_.emplace_back(path, target);
            else if (meshName && fs::is_regular_file(target, error))
                found.push_back({true, sysdeps::nameOf(path), target});
            return;
        }
        if (entry.is_directory(error))
            walk(path, fs::canonical(path, error), viaLink);
        else if (meshName && entry.is_regular_file(error))
            found.push_back({viaLink, sysdeps::nameOf(path), fs::canonical(path, error)});
    }

    fs::path root_;
    bool followLinks_;
    std::set<fs::path> entered_;
    std::vector<std::pair<fs::path, fs::path>> pending_;  // links to folders: path, target
};

}  // namespace

FolderFiles meshFilesIn(const std::string &folder, bool followLinks)
{
    std::error_code error;
    fs::path root = fs::canonical(sysdeps::pathOf(folder), error);
    if (error) throw UsageError(folder + ": cannot read the folder: " + error.message());
    FolderWalk walk(root, followLinks);
    walk.run(sysdeps::pathOf(folder));
    std::sort(walk.found.begin(), walk.found.end());
    std::set<fs::path> taken;
    for (Found &file : walk.found)
        if (taken.insert(file.canonical).second) walk.result.files.push_back(std::move(file.path));
    std::sort(walk.result.files.begin(), walk.result.files.end());
    std::sort(walk.result.unreadable.begin(), walk.result.unreadable.end());
    return std::move(walk.result);
}

}  // namespace cli

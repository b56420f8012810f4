// The walk of a folder for its mesh files, on Windows: each folder the walk
// enters is opened without following a link (FILE_FLAG_OPEN_REPARSE_POINT),
// and one that is a link by then (a symbolic link or a junction swapped in
// for it) is passed over, never followed; the files are told apart by their
// volume and file index, as the read that comes later tells them. Names are
// the system's (UTF-16) and shown in UTF-8, joined by backslashes.
#include "cli/running/folder_files.h"

#include <windows.h>

#include <algorithm>
#include <tuple>
#include <unordered_set>

#include "cli/failures.h"
#include "cli/running/found_files.h"
#include "meshio/meshio.h"
#include "sysdeps/names.h"
#include "sysdeps/system_error.h"

namespace cli {
namespace {

// A file or folder: its volume's serial number and its index there.
struct Identity {
    uint64_t device = 0, inode = 0;
    friend bool operator==(const Identity &, const Identity &) = default;
    friend auto operator<=>(const Identity &, const Identity &) = default;
};

struct IdentityHash {
    size_t operator()(const Identity &id) const { return std::hash<uint64_t>()(id.inode * 31 + id.device); }
};

struct Status {
    DWORD attributes = 0;
    Identity identity;
    bool folder() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
};

// What the system says of the file at the full name, through a link to
// what it leads to (follow) or of the link itself; the error when it cannot.
std::optional<Status> statusOf(const std::wstring &name, bool follow, DWORD &error)
{
    HANDLE file =
        CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    bool known = GetFileInformationByHandle(file, &information);
    error = known ? 0 : GetLastError();
    CloseHandle(file);
    if (!known) return std::nullopt;
    return Status{
        information.dwFileAttributes,
        {information.dwVolumeSerialNumber, uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow}};
}

// A name in a folder and what the listing says of it.
struct Entry {
    std::wstring name;
    DWORD attributes;
    DWORD reparseTag;  // when the attributes hold FILE_ATTRIBUTE_REPARSE_POINT
};

// A symbolic link or a junction: a name that leads elsewhere. (Other
// reparse points, files kept in the cloud or deduplicated, are files.)
bool isLink(const Entry &entry)
{
    return (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (entry.reparseTag == IO_REPARSE_TAG_SYMLINK || entry.reparseTag == IO_REPARSE_TAG_MOUNT_POINT);
}

// The names in the folder, but for "." and ".."; false, with the error,
// when it cannot be listed.
bool listFolder(const std::wstring &folder, std::vector<Entry> &entries, DWORD &error)
{
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND;  // an empty folder of a drive's root
    }
    do {
        std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..")
            entries.push_back({std::wstring(name), found.dwFileAttributes, found.dwReserved0});
    } while (FindNextFileW(search, &found));
    error = GetLastError();
    FindClose(search);
    return error == ERROR_NO_MORE_FILES;
}

// A link met in the walk, decided on once the walk is done: what it led to then.
struct Link {
    std::string path;
    std::wstring name;  // full
    Identity target;
    bool folder;
    bool meshName;
};

std::string cannotRead(DWORD error)
{
    return "cannot read the folder: " + sysdeps::errorText(error) + "; its files are not checked";
}

bool isMeshName(const std::string &name) { return meshio::formatOfPath(name).has_value(); }

// A name joined to the path of its folder.
std::string joined(const std::string &path, const std::string &name)
{
    if (path.empty() || path.back() == '\\' || path.back() == '/') return path + name;
    return path + "\\" + name;
}

class FolderWalk {
public:
    explicit FolderWalk(bool followLinks) : followLinks_(followLinks) {}

    // The folder and the folders in it; then the links met, and the
    // folders they lead to, in the order of their paths.
    void run(const std::string &root)
    {
        std::wstring name = sysdeps::wideOf(root);
        DWORD error = 0;
        std::optional<Status> status = statusOf(name, true, error);
        if (status && !status->folder()) error = ERROR_DIRECTORY;
        std::vector<Entry> entries;
        if (error != 0 || !listFolder(name, entries, error))
            throw UsageError(root + ": cannot read the folder: " + sysdeps::errorText(error));
        walk(name, root, status->identity, std::move(entries), false);
        std::sort(filesInTree_.begin(), filesInTree_.end());
        while (!links_.empty()) {
            std::vector<Link> links = std::move(links_);
            links_.clear();
            std::sort(links.begin(), links.end(), [](const Link &a, const Link &b) { return a.path < b.path; });
            for (const Link &link : links) decide(link);
        }
    }

    FolderFiles result() && { return folderFilesOf(std::move(found_), std::move(unreadable_), linksNotFollowed_); }

private:
    // A folder on the way down, with the names in it still to take.
    struct Level {
        std::wstring name;  // full
        std::string path;   // as shown
        std::vector<Entry> entries;
        size_t next = 0;
    };

    void walk(const std::wstring &name, const std::string &path, Identity identity, std::vector<Entry> entries,
              bool viaLink)
    {
        entered_.insert(identity);
        levels_.clear();
        levels_.push_back({name, path, std::move(entries), 0});
        while (!levels_.empty()) {
            Level &level = levels_.back();
            if (level.next == level.entries.size()) {
                levels_.pop_back();
                continue;
            }
            Entry entry = std::move(level.entries[level.next++]);
            take(level.name + L"\\" + entry.name, joined(level.path, sysdeps::utf8Of(entry.name)), entry, viaLink);
        }
    }

    // levels_ may grow here: the level taken from is not used after.
    void take(const std::wstring &name, const std::string &path, const Entry &entry, bool viaLink)
    {
        bool meshName = isMeshName(path);
        if (isLink(entry)) {
            meetLink(name, path, meshName);
            return;
        }
        if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            enterFolder(name, path);
            return;
        }
        DWORD error = 0;
        std::optional<Status> status = statusOf(name, false, error);
        if (!status || status->folder()) return;  // gone, or a folder now: its walk would be another's
        filesInTree_.push_back(status->identity);
        if (meshName)
            found_.push_back({viaLink, path, {SeenFile::File, status->identity.device, status->identity.inode}});
    }

    void enterFolder(const std::wstring &name, const std::string &path)
    {
        DWORD error = 0;
        std::optional<Status> status = statusOf(name, false, error);
        std::vector<Entry> entries;
        if (status && (!status->folder() || (status->attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)) {
            unreadable_.push_back(
                {path, "no longer a folder when the walk came to it (a link or a file now); passed over"});
            return;
        }
        if (!status || !listFolder(name, entries, error)) {
            unreadable_.push_back({path, cannotRead(error)});
            if (status) entered_.insert(status->identity);  // a link to it leads inside
            return;
        }
        if (!entered_.insert(status->identity).second) return;
        levels_.push_back({name, path, std::move(entries), 0});
    }

    void meetLink(const std::wstring &name, const std::string &path, bool meshName)
    {
        DWORD error = 0;
        std::optional<Status> status = statusOf(name, true, error);
        if (!status) {
            if (meshName) found_.push_back({true, path, {SeenFile::LeadsNowhere, 0, 0}});  // its check says so
            return;
        }
        links_.push_back({path, name, status->identity, status->folder(), meshName});
    }

    void decide(const Link &link)
    {
        if (!link.folder) {
            if (!link.meshName) return;
            if (followLinks_ || std::binary_search(filesInTree_.begin(), filesInTree_.end(), link.target))
                found_.push_back({true, link.path, {SeenFile::File, link.target.device, link.target.inode}});
            else
                ++linksNotFollowed_;
            return;
        }
        if (entered_.contains(link.target)) return;  // inside: its files are found by their own paths
        if (!followLinks_) {
            ++linksNotFollowed_;
            return;
        }
        DWORD error = 0;
        std::optional<Status> status = statusOf(link.name, true, error);
        std::vector<Entry> entries;
        if (!status || !listFolder(link.name, entries, error)) {
            unreadable_.push_back({link.path, cannotRead(error)});
            return;
        }
        if (status->identity != link.target) {
            unreadable_.push_back({link.path, "leads to another folder than when the walk met it; passed over"});
            return;
        }
        walk(link.name, link.path, link.target, std::move(entries), true);
    }

    bool followLinks_;
    std::vector<Level> levels_;
    std::unordered_set<Identity, IdentityHash> entered_;
    std::vector<Identity> filesInTree_;  // the files of the folder's own tree, sorted once it is walked
    std::vector<FoundFile> found_;
    std::vector<Link> links_;
    size_t linksNotFollowed_ = 0;
    std::vector<UnreadableFolder> unreadable_;
};

}  // namespace

FolderFiles meshFilesIn(const std::string &folder, bool followLinks)
{
    FolderWalk walk(followLinks);
    walk.run(folder);
    return std::move(walk).result();
}

}  // namespace cli

// The walk of a folder for its mesh files, on POSIX's descriptors: each
// folder is opened from its parent's descriptor with O_NOFOLLOW and
// O_DIRECTORY, so that what the walk enters is the folder it listed and
// never what a symbolic link swapped in for it leads to.
#include "cli/running/folder_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "cli/failures.h"
#include "cli/running/found_files.h"
#include "meshio/meshio.h"

namespace cli {
namespace {

// A file or folder of the file system: its device and inode.
struct Identity {
    uint64_t device = 0, inode = 0;
    friend bool operator==(const Identity &, const Identity &) = default;
    friend auto operator<=>(const Identity &, const Identity &) = default;
};

struct IdentityHash {
    size_t operator()(const Identity &id) const { return std::hash<uint64_t>()(id.inode * 31 + id.device); }
};

Identity identityOf(const struct stat &status)
{
    return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

// An open descriptor, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    void reset()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// A name in a folder and what the listing says it is (DT_DIR, DT_REG,
// DT_LNK, DT_UNKNOWN ...).
struct Entry {
    std::string name;
    unsigned char type;
};

// The names in the open folder, but for "." and ".."; false, with errno,
// when it cannot be listed.
bool listFolder(int fd, std::vector<Entry> &entries)
{
    int listed = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (listed < 0) return false;
    DIR *folder = ::fdopendir(listed);
    if (folder == nullptr) {
        int error = errno;
        ::close(listed);
        errno = error;
        return false;
    }
    errno = 0;
    while (const dirent *entry = ::readdir(folder)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") entries.push_back({std::string(name), entry->d_type});
        errno = 0;
    }
    int error = errno;
    ::closedir(folder);
    errno = error;
    return error == 0;
}

// A symbolic link met in the walk, decided on once the walk is done: what
// it led to then.
struct Link {
    std::string path;
    Identity target;
    bool folder;
    bool meshName;
};

std::string cannotRead(int error)
{
    return std::string("cannot read the folder: ") + std::strerror(error) + "; its files are not checked";
}

bool isMeshName(std::string_view name) { return meshio::formatOfPath(std::string(name)).has_value(); }

// A name in the folder that path names, joined to it.
void appendName(std::string &path, std::string_view name)
{
    if (!path.empty() && path.back() != '/') path += '/';
    path.append(name);
}

class FolderWalk {
public:
    explicit FolderWalk(bool followLinks) : followLinks_(followLinks) {}

    // The folder and the folders in it; then the links met, and the
    // folders they lead to, in the order of their paths.
    void run(const std::string &root)
    {
        Descriptor fd(::open(root.c_str(), folderFlags | O_NOCTTY));
        struct stat status {};
        if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0)
            throw UsageError(root + ": cannot read the folder: " + std::strerror(errno));
        std::vector<Entry> entries;
        if (!listFolder(fd.get(), entries))
            throw UsageError(root + ": cannot read the folder: " + std::strerror(errno));
        walk(std::move(fd), identityOf(status), std::move(entries), root, false);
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
    // A folder open on the way down, with the names in it still to take.
    // Past openFolders levels down, the descriptors of the levels above are
    // closed and opened again from below (through "..", checked to be the
    // same folder), so that a deep tree takes a few descriptors only.
    struct Level {
        Descriptor fd;
        Identity identity;
        std::vector<Entry> entries;
        size_t next = 0;
        size_t pathLength = 0;  // of path_, which names this folder while it is on top
    };
    static constexpr size_t openFolders = 32;

    void walk(Descriptor fd, Identity identity, std::vector<Entry> entries, const std::string &path, bool viaLink)
    {
        entered_.insert(identity);
        path_ = path;
        levels_.clear();
        closedAbove_ = 0;
        levels_.push_back({std::move(fd), identity, std::move(entries), 0, path_.size()});
        while (!levels_.empty()) {
            Level &level = levels_.back();
            if (level.next == level.entries.size()) {
                leaveFolder();
                continue;
            }
            Entry entry = std::move(level.entries[level.next++]);
            path_.resize(level.pathLength);
            appendName(path_, entry.name);
            take(level.fd.get(), entry, viaLink);
        }
    }

    void take(int folder, const Entry &entry, bool viaLink)
    {
        unsigned char type = entry.type;
        struct stat status {};
        bool meshName = isMeshName(entry.name);
        if (type != DT_DIR) {
            if (::fstatat(folder, entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return;  // gone
            type = S_ISDIR(status.st_mode)   ? DT_DIR
                   : S_ISREG(status.st_mode) ? DT_REG
                   : S_ISLNK(status.st_mode) ? DT_LNK
                                             : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            enterFolder(folder, entry.name);
        } else if (type == DT_REG) {
            Identity identity = identityOf(status);
            filesInTree_.push_back(identity);
            if (meshName) found_.push_back({viaLink, path_, {SeenFile::File, identity.device, identity.inode}});
        } else if (type == DT_LNK) {
            meetLink(folder, entry.name, meshName);
        }
    }

    void enterFolder(int parent, const std::string &name)
    {
        Descriptor fd;
        struct stat status {};
        std::vector<Entry> entries;
        if (!openBelow(parent, name, fd, status, entries)) {
            if (errno == ELOOP || errno == ENOTDIR)
                unreadable_.push_back({path_, "no longer a folder when the walk came to it (a link or a file now); "
                                              "passed over"});
            else
                unreadable_.push_back({path_, cannotRead(errno)});
            if (::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode))
                entered_.insert(identityOf(status));  // a link to it leads inside
            return;
        }
        if (!entered_.insert(identityOf(status)).second) return;  // a bind mount of a folder walked
        if (levels_.size() - closedAbove_ >= openFolders) levels_[closedAbove_++].fd.reset();
        levels_.push_back({std::move(fd), identityOf(status), std::move(entries), 0, path_.size()});
    }

    // The folder name in parent, opened never through a link, and the
    // names in it; false, with errno, when it cannot be. Where the open
    // files run out, the descriptors of the levels above are given up.
    bool openBelow(int parent, const std::string &name, Descriptor &fd, struct stat &status,
                   std::vector<Entry> &entries)
    {
        while (true) {
            fd = Descriptor(::openat(parent, name.c_str(), folderFlags | O_NOFOLLOW));
            if (fd.get() >= 0 && ::fstat(fd.get(), &status) == 0 && listFolder(fd.get(), entries)) return true;
            int error = errno;
            fd.reset();
            entries.clear();
            if ((error != EMFILE && error != ENFILE) || levels_.size() - closedAbove_ <= 1) {
                errno = error;
                return false;
            }
            levels_[closedAbove_++].fd.reset();
        }
    }

    // Done with the folder on top: back to the one above, opened again
    // from it when its descriptor was given up. Where it is not the folder
    // it was (the tree was moved while the walk was in it), the walk ends
    // there rather than go on somewhere else.
    void leaveFolder()
    {
        Descriptor below = std::move(levels_.back().fd);
        levels_.pop_back();
        if (levels_.empty() || levels_.size() > closedAbove_) return;
        Level &above = levels_.back();
        Descriptor fd(::openat(below.get(), "..", folderFlags | O_NOFOLLOW));
        struct stat status {};
        if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || identityOf(status) != above.identity) {
            path_.resize(above.pathLength);
            unreadable_.push_back({path_, "moved while the walk was in it; the files it had left are not checked"});
            levels_.clear();
            return;
        }
        above.fd = std::move(fd);
        --closedAbove_;
    }

    // What the link leads to now, decided on when the walk is done.
    void meetLink(int folder, const std::string &name, bool meshName)
    {
        struct stat status {};
        if (::fstatat(folder, name.c_str(), &status, 0) != 0) {
            if (meshName) found_.push_back({true, path_, {SeenFile::LeadsNowhere, 0, 0}});  // its check says so
            return;
        }
        if (S_ISDIR(status.st_mode) || S_ISREG(status.st_mode))
            links_.push_back({path_, identityOf(status), S_ISDIR(status.st_mode), meshName});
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
        Descriptor fd(::open(link.path.c_str(), folderFlags | O_NOCTTY));
        struct stat status {};
        std::vector<Entry> entries;
        if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || !listFolder(fd.get(), entries)) {
            unreadable_.push_back({link.path, cannotRead(errno)});
            return;
        }
        if (identityOf(status) != link.target) {
            unreadable_.push_back({link.path, "leads to another folder than when the walk met it; passed over"});
            return;
        }
        walk(std::move(fd), link.target, std::move(entries), link.path, true);
    }

    bool followLinks_;
    std::string path_;  // of the entry being taken
    std::vector<Level> levels_;
    size_t closedAbove_ = 0;  // the levels from the top of the tree down whose descriptors are given up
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

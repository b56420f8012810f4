// The one writer of output files: a new file in the target's folder, filled,
// given the old file's owner and permissions, synced, then renamed over the
// target. On Linux the new file is made without a name (O_TMPFILE) and gets
// one only for the moment between the link and the rename, with the signals
// that end a program held back meanwhile, so that no kill leaves it behind.
// Where the file system has no unnamed files (FAT, some network file
// systems) it is a named temporary file from the start, removed by a signal
// handler if the program is ended while it exists.
#include "files/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

namespace files {
namespace {

// The signals whose default action ends the program and that a user or a
// system sends to stop one.
constexpr int endingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE};

// A failed step: the errno and what was being done.
struct StepFailure {
    int error;
    std::string doing;
};

class Steps {
public:
    explicit Steps(const WriteFault &fault) : fault_(fault) {}

    // Runs call unless the fault hook fails the step; on failure throws
    // StepFailure with errno and the words for what failed.
    template <typename Call>
    auto run(WriteStep step, const std::string &doing, Call call)
    {
        int injected = fault_ ? fault_(step) : 0;
        if (injected != 0) throw StepFailure{injected, doing};
        errno = 0;
        auto result = call();
        if (result < 0) throw StepFailure{errno != 0 ? errno : EIO, doing};
        return result;
    }

private:
    const WriteFault &fault_;
};

std::string folderOf(const std::string &path)
{
    std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

std::string nameOf(const std::string &path) { return std::filesystem::path(path).filename().string(); }

// The file a path names once its symbolic links are followed; what lstat
// says of it when it exists.
struct Target {
    std::string path;
    std::optional<struct stat> status;
};

std::string readLink(const std::string &path, size_t sizeHint)
{
    std::vector<char> buffer(sizeHint + 2);
    while (true) {
        ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0) return {};
        if (static_cast<size_t>(length) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

Target followLinks(const std::string &path, Steps &steps)
{
    Target target{path, std::nullopt};
    for (int hops = 0;; ++hops) {
        struct stat status {};
        bool exists = true;
        steps.run(WriteStep::Inspect, "cannot look at the file", [&] {
            int result = ::lstat(target.path.c_str(), &status);
            if (result != 0 && errno == ENOENT) exists = false, result = 0;
            return result;
        });
        if (!exists) return target;
        if (!S_ISLNK(status.st_mode)) {
            target.status = status;
            return target;
        }
        if (hops == 40) throw StepFailure{ELOOP, "cannot follow its symbolic links"};
        std::string link;
        steps.run(WriteStep::Inspect, "cannot read its symbolic link", [&] {
            link = readLink(target.path, static_cast<size_t>(status.st_size));
            return link.empty() ? -1 : 0;
        });
        target.path = link.front() == '/' ? link : folderOf(target.path) + "/" + link;
    }
}

void refuseWhatCannotBeReplaced(const std::string &path, const Target &target, Steps &steps)
{
    if (!target.status) return;
    const struct stat &status = *target.status;
    if (S_ISDIR(status.st_mode)) throw Error(path + ": is a folder; name a file to write");
    if (!S_ISREG(status.st_mode))
        throw Error(path + ": not a regular file (a device, a pipe or a socket), which cannot be written whole; "
                           "name a file");
    if (status.st_nlink > 1)
        throw Error(path + ": has " + std::to_string(status.st_nlink) +
                    " hard links; writing it anew would part it from the others, so it is left as it is "
                    "(write to another name)");
    // A file the user may not write is not replaced either, though its folder would allow it.
    steps.run(WriteStep::Inspect, "cannot write the file", [&] { return ::access(target.path.c_str(), W_OK); });
}

mode_t creationMode()
{
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// ---- the named temporary file and the signals that must remove it

char pendingName[PATH_MAX + 1];  // the named temporary file, while it exists
volatile sig_atomic_t pending = 0;

extern "C" void removePendingAndEnd(int signal)
{
    if (pending) ::unlink(pendingName);
    // The handler was installed to run once: the signal, raised again, now ends the program.
    ::raise(signal);
}

sigset_t endingSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : endingSignals) sigaddset(&set, signal);
    return set;
}

// Holds back the ending signals while it lives; they arrive when it goes.
class SignalsHeld {
public:
    SignalsHeld()
    {
        sigset_t set = endingSignalSet();
        ::sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld &) = delete;
    SignalsHeld &operator=(const SignalsHeld &) = delete;

private:
    sigset_t old_;
};

// Removes the named temporary file when an ending signal comes while it
// exists; signals the program ignores stay ignored.
class PendingRemoval {
public:
    explicit PendingRemoval(const std::string &name)
    {
        std::strncpy(pendingName, name.c_str(), PATH_MAX);
        pendingName[PATH_MAX] = '\0';
        pending = 1;
        struct sigaction removal {};
        removal.sa_handler = removePendingAndEnd;
        removal.sa_flags = SA_RESETHAND;
        sigfillset(&removal.sa_mask);
        for (size_t i = 0; i < std::size(endingSignals); ++i) {
            ::sigaction(endingSignals[i], nullptr, &old_[i]);
            if (old_[i].sa_handler == SIG_DFL) ::sigaction(endingSignals[i], &removal, nullptr);
        }
    }
    ~PendingRemoval()
    {
        pending = 0;
        for (size_t i = 0; i < std::size(endingSignals); ++i) ::sigaction(endingSignals[i], &old_[i], nullptr);
    }
    PendingRemoval(const PendingRemoval &) = delete;
    PendingRemoval &operator=(const PendingRemoval &) = delete;

private:
    struct sigaction old_[std::size(endingSignals)]{};
};

// A write past the process's file size limit fails with EFBIG instead of
// ending the program by SIGXFSZ.
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &old_);
    }
    ~FileSizeSignalIgnored() { ::sigaction(SIGXFSZ, &old_, nullptr); }
    FileSizeSignalIgnored(const FileSizeSignalIgnored &) = delete;
    FileSizeSignalIgnored &operator=(const FileSizeSignalIgnored &) = delete;

private:
    struct sigaction old_ {};
};

// ---- the new file

// The longest name the folder's file system takes.
size_t longestName(const std::string &folder)
{
    long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return longest > 0 ? static_cast<size_t>(longest) : NAME_MAX;
}

// The most a temporary name adds to its stem: ".wextools-", a process
// number of up to 7 digits, "-", an attempt of up to 3, ".tmp".
constexpr size_t temporarySuffix = 10 + 7 + 1 + 3 + 4;

std::string hashText(std::string_view text)
{
    uint64_t hash = 14695981039346656037u;  // 64-bit FNV-1a
    for (char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return digits;
}

// What every temporary name for the target begins with: a dot, the
// target's name and ".wextools-". A name too long to take all that is cut
// (at a character's start, so that UTF-8 stays UTF-8) and followed by a
// hash of the whole name, so that every name the file system takes can be
// written and temporary names of different targets stay apart.
std::string temporaryPrefix(const std::string &target)
{
    std::string name = nameOf(target), folder = folderOf(target);
    size_t longest = longestName(folder);
    if (1 + name.size() + temporarySuffix <= longest) return folder + "/." + name + ".wextools-";
    const size_t added = 1 + 17 + temporarySuffix;  // the dot; "~" and the hash; the suffix
    size_t keep = std::min(name.size(), longest > added ? longest - added : 0);
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    return folder + "/." + name.substr(0, keep) + "~" + hashText(name) + ".wextools-";
}

std::string temporaryName(const std::string &target, unsigned attempt)
{
    return temporaryPrefix(target) + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
}

// The process number of a temporary name's rest ("PID-N.tmp"), or 0.
pid_t temporaryOwner(std::string_view rest)
{
    size_t dash = rest.find('-');
    auto digits = [](std::string_view text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (dash == std::string_view::npos || !rest.ends_with(".tmp") || !digits(rest.substr(0, dash)) ||
        !digits(rest.substr(dash + 1, rest.size() - dash - 5)) || dash > 9)
        return 0;
    return static_cast<pid_t>(std::stol(std::string(rest.substr(0, dash))));
}

// A process killed with no chance to clean up (SIGKILL) may have left its
// temporary file for the target: removed when the process no longer
// exists. The process is judged by its number on this system; files of
// live processes, of this one and of other names are left alone.
void removeStaleTemporaries(const std::string &target)
{
    std::string prefix = temporaryPrefix(target);
    std::string folder = folderOf(target), stem = prefix.substr(folder.size() + 1);
    DIR *entries = ::opendir(folder.c_str());
    if (entries == nullptr) return;
    while (const dirent *entry = ::readdir(entries)) {
        std::string_view name = entry->d_name;
        if (!name.starts_with(stem)) continue;
        pid_t owner = temporaryOwner(name.substr(stem.size()));
        if (owner <= 0 || owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
        std::string path = folder + "/" + std::string(name);
        struct stat status {};
        if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) ::unlink(path.c_str());
    }
    ::closedir(entries);
}

class NewFile {
public:
    NewFile(const Target &target, Steps &steps) : target_(target), steps_(steps)
    {
        folder_ = folderOf(target.path);
        removeStaleTemporaries(target.path);
        std::string doing = "cannot create a file in " + folder_;
        int made = -1;
#ifdef O_TMPFILE
        try {
            made = steps_.run(WriteStep::CreateUnnamed, doing, [&] { return createUnnamed(); });
        } catch (const StepFailure &failure) {
            // No unnamed files on this file system (or kernel), or no way to
            // name one (no /proc): a named one instead.
            if (failure.error != EOPNOTSUPP && failure.error != EISDIR && failure.error != EINVAL &&
                failure.error != ENOENT)
                throw;
        }
#endif
        if (made >= 0) {
            fd_ = made;
            return;
        }
        SignalsHeld held;
        for (unsigned attempt = 0; fd_ < 0; ++attempt) {
            std::string name = temporaryName(target.path, attempt);
            try {
                fd_ = steps_.run(WriteStep::CreateNamed, doing,
                                 [&] { return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); });
            } catch (const StepFailure &failure) {
                if (failure.error != EEXIST || attempt == 100) throw;
                continue;
            }
            name_ = name;
            removal_.emplace(name_);
        }
    }

    ~NewFile()
    {
        if (fd_ >= 0) ::close(fd_);
        if (!name_.empty()) {
            SignalsHeld held;
            ::unlink(name_.c_str());
            removal_.reset();
        }
    }
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    void write(std::string_view data)
    {
        FileSizeSignalIgnored sizeLimit;
        for (size_t done = 0; done < data.size();) {
            ssize_t wrote = 0;
            try {
                wrote = steps_.run(WriteStep::Write, "cannot write the file",
                                   [&] { return ::write(fd_, data.data() + done, data.size() - done); });
            } catch (const StepFailure &failure) {
                if (failure.error == EINTR) continue;
                throw;
            }
            if (wrote == 0) throw StepFailure{EIO, "cannot write the file"};
            done += static_cast<size_t>(wrote);
        }
    }

    // The old file's owner where the process may give it, then its extended
    // attributes, then its permissions (a change of owner clears the
    // set-user-ID bits; the permissions set after an ACL keep its mask as
    // the old file had it).
    void takeOwnerAndMode()
    {
        mode_t mode = creationMode();
        if (target_.status) {
            const struct stat &old = *target_.status;
            mode = old.st_mode & 07777;
            struct stat now {};
            if (::fstat(fd_, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid)) {
                steps_.run(WriteStep::SetOwner, "cannot give the new file the old one's owner", [&] {
                    if (::fchown(fd_, old.st_uid, old.st_gid) == 0) return 0;
                    if (errno != EPERM) return -1;
                    // Not allowed to give the file away: the group alone, where the process is in it.
                    if (::fchown(fd_, static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM) return -1;
                    return 0;
                });
            }
        }
        if (target_.status) takeAttributes();
        steps_.run(WriteStep::SetMode, "cannot give the new file the old one's permissions", [&] {
            if (::fchmod(fd_, mode) == 0) return 0;
            // Some file systems (FAT) keep one mode for all files: enough when it is the one wanted.
            int why = errno;
            struct stat now {};
            if (::fstat(fd_, &now) == 0 && (now.st_mode & 07777) == mode) return 0;
            errno = why;
            return -1;
        });
    }

    // Each attribute of the old file, but those the process may not set
    // (security labels, trusted.*, for want of the privilege) or that the
    // new file's file system does not hold: skipped, as the owner is.
    void takeAttributes()
    {
        std::string names = attributeNames(target_.path);
        for (size_t at = 0, end; at < names.size(); at = end + 1) {
            end = names.find('\0', at);
            if (end == std::string::npos) break;
            const char *name = names.c_str() + at;
            std::string value;
            if (!attributeValue(target_.path, name, value)) continue;  // gone meanwhile
            steps_.run(WriteStep::SetAttributes, "cannot give the new file the old one's attributes", [&] {
                if (::fsetxattr(fd_, name, value.data(), value.size(), 0) == 0) return 0;
                return errno == EPERM || errno == EACCES || errno == ENOTSUP ? 0 : -1;
            });
        }
    }

    // The names of a file's extended attributes, each ended by a NUL.
    static std::string attributeNames(const std::string &path)
    {
        std::string names;
        for (ssize_t size = ::listxattr(path.c_str(), nullptr, 0); size > 0;
             size = ::listxattr(path.c_str(), nullptr, 0)) {
            names.resize(static_cast<size_t>(size));
            ssize_t got = ::listxattr(path.c_str(), names.data(), names.size());
            if (got >= 0) {
                names.resize(static_cast<size_t>(got));
                return names;
            }
            if (errno != ERANGE) break;  // grown meanwhile: ask again
        }
        return {};
    }

    static bool attributeValue(const std::string &path, const char *name, std::string &value)
    {
        for (ssize_t size = ::getxattr(path.c_str(), name, nullptr, 0); size >= 0;
             size = ::getxattr(path.c_str(), name, nullptr, 0)) {
            value.resize(static_cast<size_t>(size));
            ssize_t got = ::getxattr(path.c_str(), name, value.data(), value.size());
            if (got >= 0) {
                value.resize(static_cast<size_t>(got));
                return true;
            }
            if (errno != ERANGE) break;
        }
        return false;
    }

    void sync()
    {
        steps_.run(WriteStep::Sync, "cannot write the file", [&] { return ::fsync(fd_); });
    }

    // The file, complete and synced, takes the target's place.
    void replaceTarget()
    {
        SignalsHeld held;  // between the link and the rename, no ending signal may leave the name behind
        if (name_.empty()) link();
        int fd = fd_;
        fd_ = -1;
        steps_.run(WriteStep::Close, "cannot write the file", [&] { return ::close(fd); });
        steps_.run(WriteStep::Rename, "cannot replace the file",
                   [&] { return ::rename(name_.c_str(), target_.path.c_str()); });
        name_.clear();
        removal_.reset();
        syncFolder();
    }

private:
    const Target &target_;
    Steps &steps_;
    std::string folder_;
    int fd_ = -1;
    std::string name_;  // the temporary file's name, while it has one
    std::optional<PendingRemoval> removal_;

    static std::string selfLink(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

    // An unnamed file in the folder, which link() can name later through
    // /proc: where /proc is missing (a chroot, a small container) it fails
    // with ENOENT, as a folder that does not exist would.
    int createUnnamed() const
    {
#ifdef O_TMPFILE
        int fd = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0 && ::access(selfLink(fd).c_str(), F_OK) != 0) {
            ::close(fd);
            errno = ENOENT;
            return -1;
        }
        return fd;
#else
        errno = EOPNOTSUPP;
        return -1;
#endif
    }

    void link()
    {
        std::string self = selfLink(fd_);
        for (unsigned attempt = 0; name_.empty(); ++attempt) {
            std::string name = temporaryName(target_.path, attempt);
            try {
                steps_.run(WriteStep::Link, "cannot name the new file in " + folder_,
                           [&] { return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW); });
            } catch (const StepFailure &failure) {
                if (failure.error != EEXIST || attempt == 100) throw;
                continue;
            }
            name_ = name;
            removal_.emplace(name_);
        }
    }

    // The rename itself reaches the disk; a folder that cannot be synced
    // still holds the whole new file.
    void syncFolder() const
    {
        int folder = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) return;
        ::fsync(folder);
        ::close(folder);
    }
};

}  // namespace

void writeWholeFile(const std::string &path, std::string_view data, const WriteFault &fault)
{
    Steps steps(fault);
    try {
        Target target = followLinks(path, steps);
        refuseWhatCannotBeReplaced(path, target, steps);
        NewFile file(target, steps);
        file.write(data);
        file.takeOwnerAndMode();
        file.sync();
        file.replaceTarget();
    } catch (const StepFailure &failure) {
        throw Error(path + ": " + failure.doing + ": " + std::strerror(failure.error));
    }
}

}  // namespace files

/*
 * Thin calls to the system on plain descriptors, with no state kept between them. A file opened
 * withoutWaiting goes through waitForData before readSome, or a pipe that is empty for the moment
 * would fail with EAGAIN instead of waiting.
 */
#include "sysdeps/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace sysdeps {

int openToRead(const std::string &name, bool withoutWaiting)
{
    // O_NOCTTY keeps a terminal opened by name from becoming the program's controlling terminal.
    int flags = O_RDONLY | O_CLOEXEC | (withoutWaiting ? O_NONBLOCK | O_NOCTTY : 0);
    return ::open(name.c_str(), flags);
}

// Takes the lowest free descriptor, so closing the copy leaves standard input itself open. The two
// share one read position.
int openStandardInput() { return ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0); }

void closeFile(int descriptor) { ::close(descriptor); }

std::optional<FileKind> kindOf(int descriptor)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return std::nullopt;
    if (S_ISREG(status.st_mode)) return FileKind::Regular;
    if (S_ISDIR(status.st_mode)) return FileKind::Folder;
    if (S_ISFIFO(status.st_mode)) return FileKind::Pipe;
    if (S_ISSOCK(status.st_mode)) return FileKind::Socket;
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return FileKind::Device;
    return FileKind::Other;
}

std::optional<FileIdentity> identityOf(int descriptor)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return std::nullopt;
    return FileIdentity{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

std::optional<uint64_t> regularFileSize(int descriptor)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(status.st_size);
}

// Clears this one flag and writes the others back as they were.
void waitForData(int descriptor) { ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK); }

std::ptrdiff_t readSome(int descriptor, char *into, size_t room)
{
    ssize_t got = 0;
    do {
        got = ::read(descriptor, into, room);
    } while (got < 0 && errno == EINTR);
    // 0 at the end of the file, or -1 with errno as read left it.
    return got;
}

}  // namespace sysdeps

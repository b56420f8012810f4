/*
 * Writes a small HTML page that sends a browser on to a given address, and starts the desktop's
 * opener on a target. The page lies alone in a fresh folder and lasts as long as its
 * ForwardingPage object, so that object must outlive the browser's reading of it. Failing to make
 * the page throws Failure, while failing to start the opener is only reported on stderr.
 */
#include "cli/serve/open_browser.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>
#include <vector>

#include "cli/failures.h"

extern char **environ;

namespace cli::serve {
namespace {

// The folder the user's private files go in: the session's runtime folder
// when it is the user's own and closed to others, else the temporary one.
std::string privateParent()
{
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        struct stat info {};
        // The mask 077 keeps the group's and others' bits: 0700 gives 0 and passes, 0750 gives 050
        // and falls through to the temporary folder.
        if (stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 077) == 0)
            return runtime;
    }
    const char *temporary = std::getenv("TMPDIR");
    return temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp";
}

void writeAll(int fd, const std::string &text, const std::string &path)
{
    // One write may take only part of the text, so each round goes on from what is already
    // written; a signal's interruption is tried again.
    size_t written = 0;
    while (written < text.size()) {
        ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw Failure("--open: cannot write " + path + ": " + std::strerror(errno));
        written += size_t(n);
    }
}

}  // namespace

ForwardingPage::ForwardingPage(const std::string &url)
{
    // mkdtemp replaces the X's in this very string and makes the folder with mode 0700.
    std::string pattern = privateParent() + "/wextools-serve-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        throw Failure("--open: cannot make a folder in " + privateParent() + ": " + std::strerror(errno));
    folder_ = pattern;
    path_ = folder_ + "/open.html";
    int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Kept before rmdir, which may change errno.
        int error = errno;
        rmdir(folder_.c_str());
        throw Failure("--open: cannot write " + path_ + ": " + std::strerror(error));
    }
    // The address is an IP address, a port and a hexadecimal token: nothing
    // in it needs escaping in an attribute.
    const std::string &address = url;
    std::string html = "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta http-equiv=\"refresh\" content=\"0;url=" +
                       address + "\">\n<title>wextools serve</title>\n</head>\n<body>\n<p><a href=\"" + address +
                       "\">Open the page of wextools serve</a></p>\n</body>\n</html>\n";
    // The destructor does not run for an object whose constructor throws, so the file and folder
    // are removed here.
    try {
        writeAll(fd, html, path_);
    } catch (...) {
        close(fd);
        unlink(path_.c_str());
        rmdir(folder_.c_str());
        throw;
    }
    close(fd);
}

ForwardingPage::~ForwardingPage()
{
    // The file goes first: rmdir removes only an empty folder.
    unlink(path_.c_str());
    rmdir(folder_.c_str());
}

// The signals as a program starts with them, not as this one keeps them
// (blocked, or SIGPIPE ignored).
void openInBrowser(const std::string &target)
{
    pid_t child = 0;
    std::string program = "xdg-open", argument = target;
    char *argv[] = {program.data(), argument.data(), nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // A blocked mask and ignored signals pass through exec, hence both the empty mask and these
    // defaults.
    for (int signal : {SIGINT, SIGTERM, SIGPIPE}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // The error comes back as the result, not in errno.
    int error = posix_spawnp(&child, program.c_str(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        std::cerr << "wextools serve: --open: cannot start xdg-open: " << std::strerror(error) << '\n';
        return;
    }
    // Waiting on a detached thread reaps the child without holding up the caller.
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();
}

}  // namespace cli::serve

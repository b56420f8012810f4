/*
 * Writes straight to the descriptors of standard output and error, with no buffer of its own.
 */
#include "sysdeps/console.h"

#include <unistd.h>

#include <cerrno>

namespace sysdeps {
namespace {

int descriptorOf(Stream stream) { return stream == Stream::Output ? STDOUT_FILENO : STDERR_FILENO; }

}  // namespace

bool isTerminal(Stream stream) { return ::isatty(descriptorOf(stream)) != 0; }

int writeAll(Stream stream, std::string_view data)
{
    while (!data.empty()) {
        ssize_t wrote = ::write(descriptorOf(stream), data.data(), data.size());
        // A signal came before any byte was taken, so the same data is tried again.
        if (wrote < 0 && errno == EINTR) continue;
        // A write of 0 bytes sets no errno; EIO ends the loop, which would otherwise never finish.
        if (wrote <= 0) return wrote < 0 ? errno : EIO;
        data.remove_prefix(static_cast<size_t>(wrote));
    }
    return 0;
}

}  // namespace sysdeps

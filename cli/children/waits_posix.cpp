/*
 * Ends a poll from another thread through a pipe: the byte wake writes stays readable until clear,
 * so a wake sent before the wait counts too.
 */
#include "cli/children/waits.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "cli/failures.h"

namespace cli::children {

Waker::Waker()
{
    if (::pipe2(ends_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw Failure(std::string("cannot make a pipe: ") + std::strerror(errno));
}

Waker::~Waker()
{
    for (int fd : ends_)
        if (fd >= 0) ::close(fd);
}

void Waker::wake()
{
    char byte = 1;
    // A full pipe has a wake waiting already.
    [[maybe_unused]] ssize_t written = ::write(ends_[1], &byte, 1);
}

void Waker::clear()
{
    char drained[64];
    // The pipe does not block, so the read fails once it is empty and the loop ends.
    while (::read(ends_[0], drained, sizeof drained) > 0) {}
}

Waits::Waits() = default;

void Waits::within(int milliseconds)
{
    // The shortest limit wins: 500, then 200, leaves 200.
    if (milliseconds >= 0) timeout = timeout < 0 ? milliseconds : std::min(timeout, milliseconds);
}

void Waits::add(const Waker &waker) { polls.push_back({waker.ends_[0], POLLIN, 0}); }

int Waits::wait() { return ::poll(polls.data(), polls.size(), timeout); }

}  // namespace cli::children

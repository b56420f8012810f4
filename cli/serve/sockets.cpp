#include "cli/serve/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace cli::serve {
namespace {

[[noreturn]] void failWith(int error) { throw SocketError(std::strerror(error)); }

std::string peerAddress(const sockaddr_storage &address)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in &>(address).sin_addr, text, sizeof text);
    else if (address.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 &>(address).sin6_addr, text, sizeof text);
    return text;
}

// The descriptor of a socket: the system's own type.
int fd(const Socket &socket) { return static_cast<int>(socket.handle()); }

Transfer failed() { return {errno == EAGAIN || errno == EWOULDBLOCK ? Transfer::wouldWait : Transfer::failed, 0}; }

}  // namespace

Socket &Socket::operator=(Socket &&other) noexcept
{
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

void Socket::close()
{
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = -1;
}

Listening listenOn(const std::string &address, uint16_t port)
{
    sockaddr_storage storage{};
    socklen_t length = 0;
    auto &v4 = reinterpret_cast<sockaddr_in &>(storage);
    auto &v6 = reinterpret_cast<sockaddr_in6 &>(storage);
    if (inet_pton(AF_INET, address.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        length = sizeof v4;
    } else if (inet_pton(AF_INET6, address.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        length = sizeof v6;
    } else {
        throw SocketError("not an IP address");
    }
    Socket socket(::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.open()) failWith(errno);
    int yes = 1;
    setsockopt(fd(socket), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (bind(fd(socket), reinterpret_cast<sockaddr *>(&storage), length) != 0 || listen(fd(socket), SOMAXCONN) != 0)
        failWith(errno);
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    getsockname(fd(socket), reinterpret_cast<sockaddr *>(&bound), &boundLength);
    uint16_t given = bound.ss_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in &>(bound).sin_port)
                                                : ntohs(reinterpret_cast<sockaddr_in6 &>(bound).sin6_port);
    return Listening{std::move(socket), given};
}

std::optional<Accepted> acceptConnection(const Socket &listening, bool &exhausted)
{
    while (true) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        int handle =
            accept4(fd(listening), reinterpret_cast<sockaddr *>(&address), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (handle < 0) {
            // A connection that went away before it was taken leaves the others waiting.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            exhausted = errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM;
            return std::nullopt;
        }
        int yes = 1;
        setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        return Accepted{Socket(handle), peerAddress(address)};
    }
}

Transfer receiveSome(const Socket &socket, char *into, size_t size)
{
    ssize_t got;
    do got = recv(fd(socket), into, size, 0);
    while (got < 0 && errno == EINTR);
    if (got == 0) return {Transfer::ended, 0};
    if (got < 0) return failed();
    return {Transfer::moved, size_t(got)};
}

Transfer sendSome(const Socket &socket, std::span<const std::string_view> pieces)
{
    std::vector<iovec> vectors;
    for (std::string_view piece : pieces)
        if (!piece.empty()) vectors.push_back({const_cast<char *>(piece.data()), piece.size()});
    if (vectors.empty()) return {Transfer::moved, 0};
    msghdr message{};
    message.msg_iov = vectors.data();
    message.msg_iovlen = vectors.size();
    ssize_t sent;
    do sent = sendmsg(fd(socket), &message, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    if (sent < 0) return failed();
    return {Transfer::moved, size_t(sent)};
}

void endSending(const Socket &socket) { shutdown(fd(socket), SHUT_WR); }

void waitForSockets(std::span<SocketWait> waits, std::chrono::milliseconds timeout)
{
    std::vector<pollfd> polled;
    polled.reserve(waits.size());
    for (const SocketWait &wait : waits)
        polled.push_back({fd(*wait.socket), short((wait.read ? POLLIN : 0) | (wait.write ? POLLOUT : 0)), 0});
    int ready = poll(polled.data(), polled.size(), int(std::clamp<int64_t>(timeout.count(), 0, 60000)));
    for (size_t i = 0; i < waits.size(); ++i) {
        short events = ready > 0 ? polled[i].revents : 0;
        waits[i].readable = (events & (POLLIN | POLLHUP | POLLERR)) != 0;
        waits[i].writable = (events & (POLLOUT | POLLERR)) != 0;
    }
}

Waker::Waker()
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) failWith(errno);
    read_ = Socket(ends[0]);
    write_ = Socket(ends[1]);
}

void Waker::wake()
{
    char byte = 1;
    // A full pipe wakes the wait already.
    [[maybe_unused]] ssize_t written = write(fd(write_), &byte, 1);
}

void Waker::clear()
{
    char bytes[256];
    while (read(fd(read_), bytes, sizeof bytes) > 0) {}
}

}  // namespace cli::serve

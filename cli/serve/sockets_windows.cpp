// The server's sockets on Windows: Winsock 2, started once for the
// program, with WSAPoll for the wait and a datagram socket that sends to
// itself for the waker.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "cli/serve/sockets.h"
#include "sysdeps/system_error.h"

namespace cli::serve {
namespace {

SOCKET handleOf(const Socket &socket) { return static_cast<SOCKET>(socket.handle()); }

std::intptr_t heldHandle(SOCKET socket) { return socket == INVALID_SOCKET ? -1 : static_cast<std::intptr_t>(socket); }

[[noreturn]] void failWith(int error) { throw SocketError(sysdeps::errorText(static_cast<uint32_t>(error))); }

// Winsock, started before the first socket and left started for the program's life.
void startWinsock()
{
    static std::once_flag started;
    static int error = 0;
    std::call_once(started, [] {
        WSADATA data;
        error = WSAStartup(MAKEWORD(2, 2), &data);
    });
    if (error != 0) failWith(error);
}

std::string peerAddress(const sockaddr_storage &address)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in &>(address).sin_addr, text, sizeof text);
    else if (address.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 &>(address).sin6_addr, text, sizeof text);
    return text;
}

Transfer failed() { return {WSAGetLastError() == WSAEWOULDBLOCK ? Transfer::wouldWait : Transfer::failed, 0}; }

// A socket that is not inherited by the processes started later and whose
// calls never wait.
Socket madeNonBlocking(SOCKET handle)
{
    Socket socket(heldHandle(handle));
    if (!socket.open()) failWith(WSAGetLastError());
    SetHandleInformation(reinterpret_cast<HANDLE>(handle), HANDLE_FLAG_INHERIT, 0);
    u_long yes = 1;
    if (ioctlsocket(handle, FIONBIO, &yes) != 0) failWith(WSAGetLastError());
    return socket;
}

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
    if (handle_ >= 0) closesocket(static_cast<SOCKET>(handle_));
    handle_ = -1;
}

Listening listenOn(const std::string &address, uint16_t port)
{
    startWinsock();
    sockaddr_storage storage{};
    int length = 0;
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
    Socket socket = madeNonBlocking(::socket(storage.ss_family, SOCK_STREAM, IPPROTO_TCP));
    // Windows lets a second server take a port in use when it asks for
    // SO_REUSEADDR; without it, a closed connection's port is free at once
    // anyway. The port is this server's alone.
    BOOL exclusive = TRUE;
    setsockopt(handleOf(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char *>(&exclusive),
               sizeof exclusive);
    if (bind(handleOf(socket), reinterpret_cast<sockaddr *>(&storage), length) != 0 ||
        listen(handleOf(socket), SOMAXCONN) != 0)
        failWith(WSAGetLastError());
    sockaddr_storage bound{};
    int boundLength = sizeof bound;
    getsockname(handleOf(socket), reinterpret_cast<sockaddr *>(&bound), &boundLength);
    uint16_t given = bound.ss_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in &>(bound).sin_port)
                                                : ntohs(reinterpret_cast<sockaddr_in6 &>(bound).sin6_port);
    return Listening{std::move(socket), given};
}

std::optional<Accepted> acceptConnection(const Socket &listening, bool &exhausted)
{
    while (true) {
        sockaddr_storage address{};
        int length = sizeof address;
        SOCKET handle = accept(handleOf(listening), reinterpret_cast<sockaddr *>(&address), &length);
        if (handle == INVALID_SOCKET) {
            int error = WSAGetLastError();
            // A connection that went away before it was taken leaves the others waiting.
            if (error == WSAECONNRESET || error == WSAEINTR) continue;
            exhausted = error == WSAEMFILE || error == WSAENOBUFS;
            return std::nullopt;
        }
        try {
            Socket socket = madeNonBlocking(handle);
            BOOL yes = TRUE;
            setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&yes), sizeof yes);
            return Accepted{std::move(socket), peerAddress(address)};
        } catch (const SocketError &) {
            continue;
        }
    }
}

Transfer receiveSome(const Socket &socket, char *into, size_t size)
{
    int got = recv(handleOf(socket), into, static_cast<int>(std::min<size_t>(size, 1 << 30)), 0);
    if (got == 0) return {Transfer::ended, 0};
    if (got == SOCKET_ERROR) return failed();
    return {Transfer::moved, size_t(got)};
}

Transfer sendSome(const Socket &socket, std::span<const std::string_view> pieces)
{
    std::vector<WSABUF> buffers;
    for (std::string_view piece : pieces)
        if (!piece.empty())
            buffers.push_back(
                {static_cast<ULONG>(std::min<size_t>(piece.size(), 1 << 30)), const_cast<char *>(piece.data())});
    if (buffers.empty()) return {Transfer::moved, 0};
    DWORD sent = 0;
    if (WSASend(handleOf(socket), buffers.data(), static_cast<DWORD>(buffers.size()), &sent, 0, nullptr, nullptr) ==
        SOCKET_ERROR)
        return failed();
    return {Transfer::moved, size_t(sent)};
}

void endSending(const Socket &socket) { shutdown(handleOf(socket), SD_SEND); }

// The longest a wait for sockets lasts before every socket is tried again.
constexpr int64_t recheckMilliseconds = 50;

void waitForSockets(std::span<SocketWait> waits, std::chrono::milliseconds timeout)
{
    std::vector<WSAPOLLFD> polled;
    polled.reserve(waits.size());
    for (const SocketWait &wait : waits)
        polled.push_back(
            {handleOf(*wait.socket), short((wait.read ? POLLRDNORM : 0) | (wait.write ? POLLWRNORM : 0)), 0});
    // The wait is cut into short ones, after each of which every socket is
    // tried for what it waits for, as WSAPoll (Wine's at least) can leave a
    // socket that has become ready untold until it next changes; a try of
    // a socket that is not ready is a call that says it would wait.
    int ready = WSAPoll(polled.data(), static_cast<ULONG>(polled.size()),
                        int(std::clamp<int64_t>(timeout.count(), 0, recheckMilliseconds)));
    for (size_t i = 0; i < waits.size(); ++i) {
        short events = ready > 0 ? polled[i].revents : 0;
        waits[i].readable =
            (events & (POLLRDNORM | POLLHUP | POLLERR | POLLNVAL)) != 0 || (ready == 0 && waits[i].read);
        waits[i].writable = (events & (POLLWRNORM | POLLERR)) != 0 || (ready == 0 && waits[i].write);
    }
}

Waker::Waker()
{
    startWinsock();
    read_ = madeNonBlocking(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (bind(handleOf(read_), reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        getsockname(handleOf(read_), reinterpret_cast<sockaddr *>(&address), &length) != 0)
        failWith(WSAGetLastError());
    write_ = madeNonBlocking(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    if (connect(handleOf(write_), reinterpret_cast<sockaddr *>(&address), length) != 0) failWith(WSAGetLastError());
}

void Waker::wake()
{
    char byte = 1;
    // A full queue wakes the wait already.
    send(handleOf(write_), &byte, 1, 0);
}

void Waker::clear()
{
    char bytes[256];
    while (recv(handleOf(read_), bytes, sizeof bytes, 0) > 0) {}
}

}  // namespace cli::serve

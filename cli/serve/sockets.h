// The system's sockets as wextools serve's server uses them: one listening
// socket, the connections it accepts (non-blocking, each piece sent at
// once), reads and writes that never wait, one wait on many sockets, and a
// waker that other threads use to end that wait. Everything the server
// asks of the system goes through here, so that this file is the one a
// build for another system replaces.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace cli::serve {

// A socket (or the waker's end), closed when the object goes.
class Socket {
public:
    Socket() = default;
    explicit Socket(std::intptr_t handle) : handle_(handle) {}
    ~Socket() { close(); }
    Socket(Socket &&other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
    Socket &operator=(Socket &&other) noexcept;
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;

    // A descriptor, or on Windows a SOCKET; -1 for none.
    std::intptr_t handle() const { return handle_; }
    bool open() const { return handle_ >= 0; }
    void close();

private:
    std::intptr_t handle_ = -1;
};

// What the system said when a socket could not be made: its own words.
class SocketError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Listening {
    Socket socket;
    uint16_t port = 0;  // the port it listens on: the one asked for, or the free one given
};

// Listens on address (IPv4 or IPv6, as numbers) and port; 0 takes a free
// port. The socket is not inherited by programs started later, and another
// server started on the port at once may bind beside the closed
// connections of this one. Throws SocketError.
Listening listenOn(const std::string &address, uint16_t port);

struct Accepted {
    Socket socket;
    std::string peer;  // the client's address, without its port
};

// The next connection waiting on the listening socket, nullopt when none is
// or it cannot be taken; exhausted is set when that is for want of descriptors.
std::optional<Accepted> acceptConnection(const Socket &listening, bool &exhausted);

struct Transfer {
    enum Status { moved, wouldWait, ended, failed };
    Status status = moved;
    size_t bytes = 0;  // for moved
};

// Reads what has come, at most size bytes; ended when the client has closed its side.
Transfer receiveSome(const Socket &socket, char *into, size_t size);
// Writes what the socket takes of the pieces, in order, in one call.
Transfer sendSome(const Socket &socket, std::span<const std::string_view> pieces);
// No more is sent: the client reads the end of the stream after what was.
void endSending(const Socket &socket);

// One socket of a wait: what is waited for, and what came.
struct SocketWait {
    const Socket *socket = nullptr;
    bool read = false, write = false;
    bool readable = false, writable = false;  // set by waitForSockets; readable also when it closed or failed
};

// Waits until one of the sockets is ready as asked, or timeout passes.
void waitForSockets(std::span<SocketWait> waits, std::chrono::milliseconds timeout);

// A pipe whose reading end a wait watches (on Windows, a datagram socket
// on the loopback address that sends to itself): wake(), from any thread,
// ends the wait.
class Waker {
public:
    Waker();  // throws SocketError
    void wake();
    void clear();  // after the wait, what wake() wrote
    const Socket &readable() const { return read_; }

private:
    Socket read_, write_;
};

}  // namespace cli::serve

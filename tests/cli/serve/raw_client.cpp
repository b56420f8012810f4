/*
 * Carries raw bytes to a loopback port and cuts what comes back into answers. receive has fill add
 * to buffer_ until a whole head and body are there, then removes just that answer, so the start of
 * a following one stays for the next call. fill alone reads the socket and sets ended_, for
 * receive and closedWithin alike. Each of those turns its patience into one deadline that all its
 * reads share.
 */
#include "raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

namespace servetest {
namespace {

std::string lower(std::string text)
{
    for (char &c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The head of an answer: the status and the headers; false when it is not one.
bool parseHead(const std::string &head, Reply &reply)
{
    if (head.rfind("HTTP/1.1 ", 0) != 0) return false;
    // Nine characters are "HTTP/1.1 ", so "HTTP/1.1 404 Not Found" gives 404: atoi stops at the
    // blank.
    reply.status = std::atoi(head.c_str() + 9);
    std::istringstream lines(head);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        size_t value = line.find_first_not_of(' ', colon + 1);
        reply.headers[lower(line.substr(0, colon))] = value == std::string::npos ? "" : line.substr(value);
    }
    return true;
}

}  // namespace

// With exceptions off, a body that does not parse gives a discarded value instead of a throw.
Json Reply::json() const { return Json::parse(body, nullptr, false); }

RawConnection::RawConnection(uint16_t port)
{
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        // No destructor runs when a constructor throws, so the socket is closed here.
        if (fd_ >= 0) ::close(fd_);
        throw std::runtime_error("cannot connect to port " + std::to_string(port));
    }
    timeval patience{20, 0};
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
}

RawConnection::~RawConnection() { ::close(fd_); }

bool RawConnection::send(const std::string &bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a closed connection an error to return; SIGPIPE would end the test
        // program.
        ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

// Reads what comes before the deadline; false when nothing more will.
bool RawConnection::fill(std::chrono::steady_clock::time_point deadline)
{
    if (ended_) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{fd_, POLLIN, 0};
    // Clamped because poll takes a negative time as no limit; 0 still finds bytes already there.
    if (poll(&ready, 1, int(std::max<int64_t>(left.count(), 0))) <= 0) return false;
    char piece[65536];
    ssize_t n = recv(fd_, piece, sizeof piece, 0);
    if (n <= 0) {
        // Not set on a timeout above, which is how closedWithin tells a closed connection from a
        // quiet one.
        ended_ = true;
        return false;
    }
    buffer_.append(piece, size_t(n));
    return true;
}

Reply RawConnection::receive(std::chrono::milliseconds patience, bool headOnly)
{
    auto deadline = std::chrono::steady_clock::now() + patience;
    size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos)
        if (!fill(deadline)) return {};
    Reply reply;
    if (!parseHead(buffer_.substr(0, end), reply)) return {};
    auto length = reply.headers.find("content-length");
    size_t bodyBytes = headOnly || length == reply.headers.end() ? 0 : std::stoul(length->second);
    // The 4 is the blank line's "\r\n\r\n": a head of 100 bytes with a body of 12 needs 116.
    while (buffer_.size() < end + 4 + bodyBytes)
        if (!fill(deadline)) return {};
    reply.body = buffer_.substr(end + 4, bodyBytes);
    buffer_.erase(0, end + 4 + bodyBytes);
    return reply;
}

bool RawConnection::closedWithin(std::chrono::milliseconds patience)
{
    auto deadline = std::chrono::steady_clock::now() + patience;
    while (fill(deadline)) buffer_.clear();
    return ended_;
}

Reply exchange(uint16_t port, const std::string &bytes)
{
    RawConnection connection(port);
    connection.send(bytes);
    return connection.receive();
}

}  // namespace servetest

// A plain HTTP client over loopback for the server's tests: it sends the
// bytes exactly as given, so that a test can send what no browser would,
// on a connection it keeps as long as it likes, and reads the answers one
// at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace servetest {

using Json = nlohmann::json;
using namespace std::chrono_literals;

struct Reply {
    int status = 0;                              // 0: no answer came
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    Json json() const;  // the body as JSON; null when it is none
};

class RawConnection {
public:
    // Connects to the loopback port; throws std::runtime_error when it cannot.
    explicit RawConnection(uint16_t port);
    ~RawConnection();
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    // Sends all the bytes; false when the server has closed the connection.
    bool send(const std::string &bytes);
    // The next whole answer: its head, and the body its Content-Length
    // gives (none for a HEAD request's); status 0 when none came within
    // patience or the server closed the connection first.
    Reply receive(std::chrono::milliseconds patience = 20s, bool headOnly = false);
    // Whether the server closes the connection within patience; what it
    // sends meanwhile is dropped.
    bool closedWithin(std::chrono::milliseconds patience);

private:
    bool fill(std::chrono::steady_clock::time_point deadline);

    int fd_ = -1;
    bool ended_ = false;
    std::string buffer_;  // received, not yet taken as an answer
};

// The bytes on a connection of their own, and the first answer.
Reply exchange(uint16_t port, const std::string &bytes);

}  // namespace servetest

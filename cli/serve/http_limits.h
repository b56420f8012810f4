// How much wextools serve's HTTP server takes from a client, and for how
// long: every bound on what a client may send or hold, in one place. A
// client that passes one is answered with its status and dropped, and the
// others go on being answered.
#pragma once

#include <chrono>
#include <cstddef>

namespace cli::serve {

struct HttpLimits {
    using Duration = std::chrono::milliseconds;

    size_t lineBytes = size_t(8) << 10;   // the request line: 414 past it
    size_t headBytes = size_t(64) << 10;  // the request line and the header lines (and a chunked body's trailer): 431
    size_t headerLines = 100;             // header lines: 431 past them
    size_t bodyBytes = size_t(16) << 20;  // the body, however it is sent: 413

    Duration idleTime{15000};   // a connection with no request begun, before it is closed
    Duration headTime{10000};   // from a request's first byte to the end of its head: 408 past it
    Duration bodyTime{60000};   // from the end of the head to the end of the body: 408
    Duration stallTime{30000};  // an answer the client takes nothing of, before the connection is dropped
    Duration lingerTime{2000};  // after a last answer, what the client still sends is read (and dropped) this long

    size_t connections = 256;          // connections at once; the newest pushes out the oldest idle one
    size_t connectionsPerClient = 32;  // connections of one client address at once, likewise
    size_t workers = 4;                // threads that answer whole requests
};

}  // namespace cli::serve

// An HTTP/1.1 request as wextools serve's server reads it off a
// connection: the request line, the header lines, and the body, sent with
// a Content-Length or in chunks, within the bounds of HttpLimits. Bytes
// come in as the connection gives them, in pieces of any size; what a
// piece holds past the request stays for the next one, so that requests
// sent one after another without waiting (pipelined) are read in order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/serve/http_limits.h"

namespace cli::serve {

struct HttpRequest {
    std::string method;                                        // as sent: "GET", "POST"
    std::string path;                                          // the target up to "?", as sent (no decoding)
    std::string query;                                         // what follows "?", "" when nothing does
    int minorVersion = 1;                                      // HTTP/1.0 or HTTP/1.1
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, values trimmed
    std::string body;                                          // whole, its chunks joined
    bool keepAlive = true;                                     // the connection stays open after the answer
    bool expectsContinue = false;  // "Expect: 100-continue": the client waits for leave to send its body

    // The value of the header named (lower case); the first when there are several.
    std::optional<std::string_view> header(std::string_view name) const;
    // The value of a query parameter, its %XX and "+" decoded; nullopt when none is named so.
    std::optional<std::string> queryValue(std::string_view name) const;
};

// Why a request cannot be read: the status to answer with and what is wrong.
struct HttpRefusal {
    int status = 400;
    std::string what;
};

class RequestReader {
public:
    enum class Stage {
        head,     // the request line and headers are coming
        body,     // the head is read (request() holds it); the body is coming
        done,     // the whole request is read
        refused,  // it cannot be read (refusal() says why); the connection cannot go on
    };

    explicit RequestReader(const HttpLimits &limits) : limits_(limits) {}

    // Reads from input what belongs to this request, removing it from
    // input. Returns at the end of the head (once, with body or done), at
    // the end of the request, or when input is used up.
    Stage read(std::string_view &input);

    Stage stage() const { return stage_; }
    bool begun() const { return begun_; }  // a byte of this request has come
    HttpRequest &request() { return request_; }
    const HttpRefusal &refusal() const { return refusal_; }

    // Ready to read the next request of the connection.
    void reset();

private:
    enum class Chunk { size, data, dataEnd, trailer };

    void readHead(std::string_view &input);
    void parseHead();
    void readBody(std::string_view &input);
    void readChunked(std::string_view &input);
    bool takeLine(std::string_view &input, std::string &line, size_t limit);
    void refuse(int status, std::string what);

    const HttpLimits &limits_;
    Stage stage_ = Stage::head;
    bool begun_ = false;
    std::string head_;        // the head's bytes so far
    size_t headScanned_ = 0;  // where to go on looking for its end
    HttpRequest request_;
    HttpRefusal refusal_;
    bool chunked_ = false;
    uint64_t bodyLeft_ = 0;  // of a Content-Length body, or of the chunk being read
    Chunk chunk_ = Chunk::size;
    std::string line_;  // a chunk's size line, or a trailer line, so far
    size_t trailerBytes_ = 0;
};

}  // namespace cli::serve

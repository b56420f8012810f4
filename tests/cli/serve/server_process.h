// wextools serve started as a child process on a free loopback port, and
// a plain HTTP client to talk to it: each request on a connection of its
// own, the bytes sent exactly as given, so that a test can send what no
// browser would.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/temp_folder.h"

namespace servetest {

using Json = nlohmann::json;

struct Reply {
    int status = 0;                              // 0: no answer came
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    Json json() const;  // the body as JSON; null when it is none
};

class ServerProcess {
public:
    // Starts wextools serve with args after "serve" and waits for the line
    // with its address. Stops it with SIGTERM when the test did not, and
    // fails unless it then ends with status 0.
    explicit ServerProcess(const std::vector<std::string> &args);
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    uint16_t port() const { return port_; }
    const std::string &token() const { return token_; }
    const std::string &address() const { return address_; }  // the line's address
    std::string errors() const;                              // what it wrote to standard error so far

    // A request with the token header and the right Host; extra headers
    // as "Name: value" lines.
    Reply get(const std::string &path, const std::vector<std::string> &headers = {}) const;
    Reply post(const std::string &path, const std::string &body, const std::vector<std::string> &headers = {}) const;
    Reply postJson(const std::string &path, const Json &body) const { return post(path, body.dump()); }
    // Bytes as they are, on a connection of their own; the reply, if any.
    Reply raw(const std::string &bytes) const;

    // Sends the signal and waits: the exit status, or 128 + the signal that ended it.
    int stop(int signal);

private:
    Reply request(const std::string &method, const std::string &path, const std::string &body,
                  const std::vector<std::string> &headers) const;

    pid_t child_ = -1;
    uint16_t port_ = 0;
    support::TempFolder folder_;  // what it writes to standard error
    std::string token_, address_, errorsPath_;
};

// Inclusive ranges [[a, b], ...] as the indices they stand for.
std::vector<uint32_t> expandRanges(const Json &ranges);

}  // namespace servetest

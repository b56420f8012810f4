// wextools serve started as a child process on a free loopback port, and
// requests to it, each on a connection of its own (raw_client.h sends the
// bytes exactly as given).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "raw_client.h"
#include "tests/cli/cli_process.h"
#include "tests/support/temp_folder.h"

namespace servetest {

// The program the serve tests start unless told: wextools.exe under Wine
// when WEXTOOLS_TEST_PROGRAM is "windows" (the ctest serve_windows: such a
// run skips every test when wextools.exe cannot run here), else the Linux
// program.
clitest::Program testedProgram();

class ServerProcess {
public:
    // Starts wextools serve with args after "serve" (and the variables of
    // environment, NAME=VALUE each, over the test's own) and waits for the
    // line with its address. Stops it with SIGTERM when the test did not,
    // and fails unless it then ends with status 0.
    explicit ServerProcess(const std::vector<std::string> &args, const std::vector<std::string> &environment = {},
                           clitest::Program program = testedProgram());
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

    // Sends the signal and waits: the exit status, or 128 + the signal that
    // ended it; -1 when it had not ended after patience (it is killed then).
    // wextools.exe is sent SIGINT for either stop signal: Wine hands it on
    // as the console's Ctrl-C, and has no console event to make of SIGTERM
    // (it ends the process outright).
    int stop(int signal, std::chrono::seconds patience = std::chrono::seconds(60));

private:
    Reply request(const std::string &method, const std::string &path, const std::string &body,
                  const std::vector<std::string> &headers) const;

    clitest::Program program_;
    pid_t child_ = -1;
    uint16_t port_ = 0;
    support::TempFolder folder_;  // what it writes to standard error
    std::string token_, address_, errorsPath_;
};

// Inclusive ranges [[a, b], ...] as the indices they stand for.
std::vector<uint32_t> expandRanges(const Json &ranges);

}  // namespace servetest

// wextools serve: a web server on this machine's loopback address that shows
// a mesh and runs the module's commands on it through the simulated host,
// for the page of web/ and the JSON API docs/page.md describes.
#pragma once

#include <cstdint>
#include <string>

#include "cli/running/run_mesh.h"

namespace cli {

struct ServeOptions {
    RunOptions run;     // the mesh, the module and the host's set-up; no commands
    uint16_t port = 0;  // 0: a free port
    std::string listen = "127.0.0.1";
    bool open = false;  // open the page in the desktop's browser, through a private forwarding file
    double rate = 200;  // requests a second it answers at most, of those with the token and a right Host
};

}  // namespace cli

namespace cli::serve {

// Serves until SIGINT or SIGTERM. Throws UsageError, meshio::Error and
// Failure as run does, and Failure when the address cannot be listened on.
void serve(const ServeOptions &options);

}  // namespace cli::serve

// The options of wextools serve: the mesh and the host as run sets them up,
// and where and how the server listens.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

#include "cli/front/run_options.h"

namespace cli {

struct ServeOptions {
    RunOptions run;     // the mesh, the module and the host's set-up; no commands
    uint16_t port = 0;  // 0: a free port
    std::string listen = "127.0.0.1";
    bool open = false;  // open the address in the desktop's browser
    double rate = 200;  // requests a second it answers at most
};

// The texts of the options as given, before they are checked.
struct ServeArguments {
    RunArguments run;
    int64_t port = 0;
    int64_t rate = 200;
    ServeOptions options;
};

void addServeOptions(CLI::App &serve, ServeArguments &arguments);

// Checks every value; throws UsageError for the first that is wrong.
ServeOptions checkServeArguments(ServeArguments &arguments);

}  // namespace cli

// The options of wextools serve: the mesh and the host as run sets them up,
// and where and how the server listens.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

#include "cli/front/run_options.h"
#include "cli/serve/server.h"

namespace cli {

// The texts of the options as given, before they are checked.
struct ServeArguments {
    RunArguments run;
    std::string port = "0", rate = "200";  // decimal, as every number of the command line
    ServeOptions options;
};

void addServeOptions(CLI::App &serve, ServeArguments &arguments);

// Checks every value; throws UsageError for the first that is wrong.
ServeOptions checkServeArguments(ServeArguments &arguments);

}  // namespace cli

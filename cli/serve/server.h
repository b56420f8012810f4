// wextools serve: a web server on this machine's loopback address that shows
// a mesh and runs the module's commands on it through the simulated host,
// for the page of web/ and the JSON API the README describes.
#pragma once

#include "cli/front/serve_options.h"

namespace cli::serve {

// Serves until SIGINT or SIGTERM; returns exit status 0 then. Throws
// UsageError, meshio::Error and Failure as run does, and Failure when the
// address cannot be listened on.
int serve(const ServeOptions &options);

}  // namespace cli::serve

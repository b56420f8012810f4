// The exit statuses of wextools.
#pragma once

namespace cli {

enum ExitStatus : int {
    exitOk = 0,                // all went well; for batch: every file read, nothing found
    exitFailure = 1,           // the module cannot be loaded or broke a host rule
    exitBadInput = 2,          // a bad command line or mesh file, or an output that cannot be written whole;
                               // for batch: some file could not be read or checked
    exitFound = 3,             // batch only: every file read, and something found in at least one
    exitFoundAndBadInput = 4,  // batch only: something found in some file, and some other could not be read or checked
};

}  // namespace cli

// The program's own file, to find what is installed beside it.
#pragma once

#include <string>

namespace sysdeps {

// The running program's file, its links followed, in UTF-8; empty when the
// system cannot tell it.
std::string programFile();

}  // namespace sysdeps

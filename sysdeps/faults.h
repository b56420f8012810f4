// The faults that end a Windows program, by the codes of their exceptions.
#pragma once

#include <cstdint>

namespace sysdeps {

// The name of a fault's exception code ("EXCEPTION_ACCESS_VIOLATION"), or of
// a C++ exception that nothing caught; nullptr for a code not known here.
const char *exceptionName(uint32_t code);

}  // namespace sysdeps

// The errors of Windows' own calls, told as the program tells every error
// of a file: by the errno value that means the same, whose text
// (std::strerror) is then the one the Linux program shows for it. An error
// with no such value is EIO, unless its own text is asked for.
#pragma once

#include <cstdint>
#include <string>

namespace sysdeps {

// The errno value for a Windows error code (GetLastError's).
int errnoOf(uint32_t windowsError);
// Sets errno from GetLastError(); returns -1, for a call's failure.
int failWithLastError();
// The system's own words for a Windows error code, in UTF-8 on one line.
std::string windowsErrorText(uint32_t windowsError);
// What the program says of a Windows error: the text of its errno value
// when it has one, else the system's own words.
std::string errorText(uint32_t windowsError);

}  // namespace sysdeps

// The program's standard output and error. Text is UTF-8 throughout the
// program; where a stream is a console of Windows, it goes to the console as
// UTF-16 (WriteConsoleW), so that every character shows whatever the
// console's code page; anywhere else (a file, a pipe, a terminal of Linux)
// the bytes go as they are, line ends as the program wrote them.
#pragma once

#include <string_view>

namespace sysdeps {

enum class Stream { Output, Error };

// Whether the stream is a terminal (Linux) or a console (Windows) that a
// person reads: a progress line is drawn there only.
bool isTerminal(Stream stream);

// Writes all of data; 0, or the errno of the write that failed (EPIPE for
// a reader that has gone). A UTF-8 character cut between two writes to a
// console is shown whole with the second.
int writeAll(Stream stream, std::string_view data);

}  // namespace sysdeps

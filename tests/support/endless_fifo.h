// A named pipe that never ends: a thread writes one line into it over and
// over until the reader closes it, for what reads files to meet an input
// with no end. The pipe is made at the path given (in a test's own folder).
#pragma once

#ifndef _WIN32

#include <csignal>
#include <string>
#include <thread>

namespace support {

class EndlessFifo {
public:
    // Makes the pipe (a failure fails the test) and starts the writer,
    // which waits for a reader to open the pipe.
    EndlessFifo(std::string path, std::string line);
    // Waits for the writer, which ends once the reader has closed the pipe.
    ~EndlessFifo();
    EndlessFifo(const EndlessFifo &) = delete;
    EndlessFifo &operator=(const EndlessFifo &) = delete;

private:
    std::string path_;
    std::string line_;
    void (*previousPipeHandler_)(int);
    std::thread writer_;
};

}  // namespace support

#endif

#include "tests/support/endless_fifo.h"

#ifndef _WIN32

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace support {

// A reader that goes ends the writer's loop with EPIPE instead of the
// process with SIGPIPE.
EndlessFifo::EndlessFifo(std::string path, std::string line)
    : path_(std::move(path)), line_(std::move(line)), previousPipeHandler_(std::signal(SIGPIPE, SIG_IGN))
{
    if (::mkfifo(path_.c_str(), 0600) != 0) {
        ADD_FAILURE() << "cannot make the pipe " << path_;
        return;
    }
    writer_ = std::thread([this] {
        int out = ::open(path_.c_str(), O_WRONLY);
        if (out < 0) return;
        while (::write(out, line_.data(), line_.size()) > 0) {}
        ::close(out);
    });
}

// A reader opened and closed at once frees a writer still waiting for one
// (the test failed before reading) and ends one that writes on.
EndlessFifo::~EndlessFifo()
{
    if (writer_.joinable()) {
        int reader = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        if (reader >= 0) ::close(reader);
        writer_.join();
    }
    std::signal(SIGPIPE, previousPipeHandler_);
}

}  // namespace support

#endif

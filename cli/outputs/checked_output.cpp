#include "cli/outputs/checked_output.h"

#include <unistd.h>

#include <cerrno>
#include <iostream>

namespace cli {

CheckedOutput::CheckedOutput() : buffer_(1 << 16), previous_(std::cout.rdbuf(this))
{
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

CheckedOutput::~CheckedOutput()
{
    drain();
    std::cout.rdbuf(previous_);
}

int CheckedOutput::finish()
{
    drain();
    return error_;
}

CheckedOutput::int_type CheckedOutput::overflow(int_type c)
{
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int CheckedOutput::sync() { return drain() ? 0 : -1; }

// After the first failure nothing more is written: the output is cut
// short already, and the error is what the run reports.
bool CheckedOutput::drain()
{
    const char *data = pbase();
    size_t left = static_cast<size_t>(pptr() - pbase());
    while (left > 0 && error_ == 0) {
        ssize_t wrote = ::write(STDOUT_FILENO, data, left);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            error_ = wrote < 0 ? errno : EIO;
            break;
        }
        data += wrote;
        left -= static_cast<size_t>(wrote);
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return error_ == 0;
}

}  // namespace cli

#include "cli/outputs/checked_output.h"

#include <cerrno>
#include <iostream>

#include "sysdeps/console.h"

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
    if (error_ == 0 && pptr() > pbase())
        error_ = sysdeps::writeAll(sysdeps::Stream::Output,
                                   std::string_view(pbase(), static_cast<size_t>(pptr() - pbase())));
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return error_ == 0;
}

}  // namespace cli

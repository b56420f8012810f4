/*
 * Moves framed records over a task's two descriptors with blocking loops that carry on after short
 * transfers and interrupted calls.
 */
#include "cli/children/task.h"

#include <unistd.h>

#include <cerrno>

namespace cli::children {

bool TaskChannel::send(uint8_t kind, std::string_view payload) const
{
    std::string record = frame(key_, kind, payload);
    const char *at = record.data();
    size_t left = record.size();
    while (left > 0) {
        ssize_t written = ::write(static_cast<int>(out_), at, left);
        if (written < 0 && errno == EINTR) continue;
        // The reader may already hold the front part of this record.
        if (written <= 0) return false;
        at += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

std::optional<Record> TaskChannel::receive()
{
    for (;;) {
        // One read can bring several records, so those already fed go out before a read that could
        // block.
        if (std::optional<Record> record = reader_.next()) return record;
        char buffer[1 << 16];
        ssize_t got = ::read(static_cast<int>(in_), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // End of input and a read error look the same to the caller.
        if (got <= 0) return std::nullopt;
        reader_.feed({buffer, static_cast<size_t>(got)});
        reader_.takeOther();  // the program writes records only
    }
}

}  // namespace cli::children

// One text the host hands a module (a tag or surface name): a copy of the
// host's name that the module may read until the activation returns.
//
// A plain copy lives on the heap. A guarded copy (Host::setGuardedMemory)
// ends at the last byte of read-only pages with an inaccessible page right
// behind it, where the platform allows (sim/host_memory.h): a module that
// writes into the text, or reads or writes past its end, faults at once,
// and hostMemoryAt tells the address apart as inside a host text or past
// one.
#pragma once

#include <string_view>

#include "sim/host_memory.h"

namespace sim {

// What hostMemoryAt names a text by.
constexpr const char *hostTextName = "a host text";

class HostText {
public:
    HostText() = default;
    static HostText copy(std::string_view text, bool guarded);

    const char *get() const { return block_.module(); }
    explicit operator bool() const { return static_cast<bool>(block_); }

private:
    HostBlock block_;
};

}  // namespace sim

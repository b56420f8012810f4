// One text the host hands a module (a tag or surface name): a copy of the
// host's name that the module may read until the activation returns.
//
// A plain copy lives on the heap. A guarded copy (Host::setGuardedTexts)
// ends at the last byte of read-only pages with an inaccessible page right
// behind it, where the platform allows: a module that writes into the text,
// or reads or writes past its end, faults at once, and hostTextAt tells the
// address apart as inside a host text or past one.
#pragma once

#include <cstddef>
#include <string_view>

namespace sim {

class HostText {
public:
    HostText() = default;
    static HostText copy(std::string_view text, bool guarded);
    ~HostText();
    HostText(HostText &&other) noexcept;
    HostText &operator=(HostText &&other) noexcept;
    HostText(const HostText &) = delete;
    HostText &operator=(const HostText &) = delete;

    const char *get() const { return text_; }
    explicit operator bool() const { return text_ != nullptr; }

private:
    void release();
    char *text_ = nullptr;
    char *mapping_ = nullptr;  // the guarded pages, null for a heap copy
    size_t mappingSize_ = 0;
};

// Where an address lies among the guarded texts alive now: None, Inside a
// text (its terminating zero included), or PastEnd (in the guard page behind
// one). Reads fixed storage only and takes no lock, so that a signal handler
// can ask it.
enum class HostTextPlace { None, Inside, PastEnd };
HostTextPlace hostTextAt(const void *address);

}  // namespace sim

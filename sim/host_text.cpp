// Host texts, on the heap or in guarded pages.
#include "sim/host_text.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace sim {

namespace {

// The guarded texts alive, for hostTextAt: a fixed table, so that a signal
// handler reads it without allocating. A text that finds the table full is
// copied to the heap instead.
struct GuardedRange {
    std::atomic<uintptr_t> start{0};  // first byte of the text; 0: free slot
    std::atomic<uintptr_t> end{0};    // one past its terminating zero, where the guard page begins
    std::atomic<uintptr_t> guardEnd{0};
};
constexpr size_t maxGuarded = 8192;
GuardedRange guardedRanges[maxGuarded];

#ifndef _WIN32
GuardedRange *freeRange()
{
    for (GuardedRange &range : guardedRanges)
        if (range.start.load(std::memory_order_relaxed) == 0) return &range;
    return nullptr;
}
#endif

char *heapCopy(std::string_view text)
{
    char *copy = new char[text.size() + 1];
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

}  // namespace

HostText HostText::copy(std::string_view text, bool guarded)
{
    HostText result;
#ifndef _WIN32
    GuardedRange *range = guarded ? freeRange() : nullptr;
    if (range != nullptr) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t bytes = text.size() + 1;
        const size_t textPages = (bytes + page - 1) / page * page;
        void *mapping = mmap(nullptr, textPages + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping != MAP_FAILED) {
            char *base = static_cast<char *>(mapping);
            char *start = base + textPages - bytes;
            std::memcpy(start, text.data(), text.size());
            start[text.size()] = '\0';
            mprotect(base, textPages, PROT_READ);
            mprotect(base + textPages, page, PROT_NONE);
            result.text_ = start;
            result.mapping_ = base;
            result.mappingSize_ = textPages + page;
            range->end.store(reinterpret_cast<uintptr_t>(base + textPages), std::memory_order_relaxed);
            range->guardEnd.store(reinterpret_cast<uintptr_t>(base + textPages + page), std::memory_order_relaxed);
            range->start.store(reinterpret_cast<uintptr_t>(start), std::memory_order_release);
            return result;
        }
    }
#else
    static_cast<void>(guarded);
#endif
    result.text_ = heapCopy(text);
    return result;
}

void HostText::release()
{
    if (text_ == nullptr) return;
#ifndef _WIN32
    if (mapping_ != nullptr) {
        for (GuardedRange &range : guardedRanges)
            if (range.start.load(std::memory_order_relaxed) == reinterpret_cast<uintptr_t>(text_))
                range.start.store(0, std::memory_order_release);
        munmap(mapping_, mappingSize_);
        text_ = mapping_ = nullptr;
        return;
    }
#endif
    delete[] text_;
    text_ = nullptr;
}

HostText::~HostText() { release(); }

HostText::HostText(HostText &&other) noexcept
    : text_(other.text_), mapping_(other.mapping_), mappingSize_(other.mappingSize_)
{
    other.text_ = other.mapping_ = nullptr;
}

HostText &HostText::operator=(HostText &&other) noexcept
{
    if (this != &other) {
        release();
        text_ = other.text_;
        mapping_ = other.mapping_;
        mappingSize_ = other.mappingSize_;
        other.text_ = other.mapping_ = nullptr;
    }
    return *this;
}

HostTextPlace hostTextAt(const void *address)
{
    auto at = reinterpret_cast<uintptr_t>(address);
    for (const GuardedRange &range : guardedRanges) {
        uintptr_t start = range.start.load(std::memory_order_acquire);
        if (start == 0) continue;
        if (at >= start && at < range.end.load(std::memory_order_relaxed)) return HostTextPlace::Inside;
        if (at >= range.end.load(std::memory_order_relaxed) && at < range.guardEnd.load(std::memory_order_relaxed))
            return HostTextPlace::PastEnd;
    }
    return HostTextPlace::None;
}

}  // namespace sim

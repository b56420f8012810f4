// Host texts, on the heap or in guarded pages.
#include "sim/host_text.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#ifdef _WIN32
#include <windows.h>
#else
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

GuardedRange *freeRange()
{
    for (GuardedRange &range : guardedRanges)
        if (range.start.load(std::memory_order_relaxed) == 0) return &range;
    return nullptr;
}

// Pages of the system's own, for the guarded texts: the text's pages made
// read-only and the one page behind them inaccessible.
#ifdef _WIN32
size_t pageSize()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}
char *mapPages(size_t bytes)
{
    return static_cast<char *>(VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}
void guardPages(char *textPages, size_t textBytes, char *guardPage, size_t guardBytes)
{
    DWORD before = 0;
    VirtualProtect(textPages, textBytes, PAGE_READONLY, &before);
    VirtualProtect(guardPage, guardBytes, PAGE_NOACCESS, &before);
}
void unmapPages(void *pages, size_t) { VirtualFree(pages, 0, MEM_RELEASE); }
#else
size_t pageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }
char *mapPages(size_t bytes)
{
    void *mapping = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return mapping == MAP_FAILED ? nullptr : static_cast<char *>(mapping);
}
void guardPages(char *textPages, size_t textBytes, char *guardPage, size_t guardBytes)
{
    mprotect(textPages, textBytes, PROT_READ);
    mprotect(guardPage, guardBytes, PROT_NONE);
}
void unmapPages(void *pages, size_t bytes) { munmap(pages, bytes); }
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
    GuardedRange *range = guarded ? freeRange() : nullptr;
    if (range != nullptr) {
        const size_t page = pageSize();
        const size_t bytes = text.size() + 1;
        const size_t textPages = (bytes + page - 1) / page * page;
        if (char *base = mapPages(textPages + page)) {
            char *start = base + textPages - bytes;
            std::memcpy(start, text.data(), text.size());
            start[text.size()] = '\0';
            guardPages(base, textPages, base + textPages, page);
            result.text_ = start;
            result.mapping_ = base;
            result.mappingSize_ = textPages + page;
            range->end.store(reinterpret_cast<uintptr_t>(base + textPages), std::memory_order_relaxed);
            range->guardEnd.store(reinterpret_cast<uintptr_t>(base + textPages + page), std::memory_order_relaxed);
            range->start.store(reinterpret_cast<uintptr_t>(start), std::memory_order_release);
            return result;
        }
    }
    result.text_ = heapCopy(text);
    return result;
}

void HostText::release()
{
    if (text_ == nullptr) return;
    if (mapping_ != nullptr) {
        for (GuardedRange &range : guardedRanges)
            if (range.start.load(std::memory_order_relaxed) == reinterpret_cast<uintptr_t>(text_))
                range.start.store(0, std::memory_order_release);
        unmapPages(mapping_, mappingSize_);
        text_ = mapping_ = nullptr;
        return;
    }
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

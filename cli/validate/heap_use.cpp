#include "cli/validate/heap_use.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <malloc.h>
#endif

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define WEX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WEX_ASAN 1
#endif
#endif

#ifdef WEX_ASAN
// The sanitizer's allocator interface: the bytes of the blocks in use, and
// hooks it calls on every block it hands out and takes back.
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void *, size_t),
                                                         void (*onFree)(const volatile void *));
#endif

#ifndef _WIN32
// The counted allocator of the wextools program (heap_count.cpp), when it is linked in.
extern "C" long long wexCountedHeapBytes() __attribute__((weak));
extern "C" long long wexCountedHeapBlocks() __attribute__((weak));
#endif

namespace cli {

namespace {

#ifdef WEX_ASAN
// The blocks the sanitizer's allocator has handed out and not taken back
// since the program started: the hooks go in before main.
std::atomic<long long> sanitizedBlocks{0};

const bool sanitizedBlocksCounted = [] {
    return __sanitizer_install_malloc_and_free_hooks(
               [](const volatile void *, size_t) { sanitizedBlocks.fetch_add(1, std::memory_order_relaxed); },
               [](const volatile void *) { sanitizedBlocks.fetch_sub(1, std::memory_order_relaxed); }) != 0;
}();
#endif

#ifdef _WIN32
// The blocks in use in one heap, walked under its lock. A block's cbData is
// the size it was asked for, not what it takes (a block of 16 bytes or less
// takes 48 under Wine), so its count is what tells a new small block.
void addHeap(HANDLE heap, HeapUse &use)
{
    if (HeapLock(heap) == 0) return;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heap, &entry) != 0) {
        if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) == 0) continue;
        use.bytes += static_cast<long long>(entry.cbData);
        ++use.blocks;
    }
    HeapUnlock(heap);
}
#endif

}  // namespace

HeapUse heapInUse()
{
    HeapUse use;
#if defined(_WIN32)
    HANDLE heaps[256];
    DWORD count = GetProcessHeaps(256, heaps);
    for (DWORD h = 0; h < count && h < 256; ++h) addHeap(heaps[h], use);
#elif defined(WEX_ASAN)
    use.bytes = static_cast<long long>(__sanitizer_get_current_allocated_bytes());
    if (sanitizedBlocksCounted) use.blocks = sanitizedBlocks.load(std::memory_order_relaxed);
#else
    if (wexCountedHeapBytes != nullptr && wexCountedHeapBlocks != nullptr) {
        use.bytes = wexCountedHeapBytes();
        use.blocks = wexCountedHeapBlocks();
    } else {
        struct mallinfo2 info = mallinfo2();
        use.bytes = static_cast<long long>(info.uordblks + info.hblkhd);
    }
#endif
    return use;
}

}  // namespace cli

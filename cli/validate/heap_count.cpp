// The C allocator of the wextools program, counted: every block the program
// and the libraries it loads (a module among them) take from malloc and its
// kin is counted, and added up by its usable size, and taken off again when
// freed, so that validate can tell the heap a module's activation kept. The blocks
// themselves come from the C run-time's allocator as they would without it.
//
// An allocation it cannot make (past a task's memory limit, most often) is
// told to wexRefusedAllocation when that is set (cli/children/keeper.cpp).
//
// Linked into the program alone, and only where no sanitizer brings its own
// allocator. The C run-time's own count (mallinfo2) cannot serve: it takes
// the blocks in its per-thread caches for blocks in use.
#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
void *__libc_malloc(size_t size);
void __libc_free(void *block);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
}

extern "C" void (*wexRefusedAllocation)(size_t);

namespace {

std::atomic<long long> liveBytes{0}, liveBlocks{0};

void *counted(void *block, size_t asked)
{
    if (block == nullptr) {
        if (asked > 0 && wexRefusedAllocation != nullptr) wexRefusedAllocation(asked);
        return block;
    }
    liveBytes.fetch_add(static_cast<long long>(malloc_usable_size(block)), std::memory_order_relaxed);
    liveBlocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void uncount(void *block)
{
    if (block == nullptr) return;
    liveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(block)), std::memory_order_relaxed);
    liveBlocks.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace

extern "C" {

void (*wexRefusedAllocation)(size_t) = nullptr;

long long wexCountedHeapBytes() { return liveBytes.load(std::memory_order_relaxed); }
long long wexCountedHeapBlocks() { return liveBlocks.load(std::memory_order_relaxed); }

void *malloc(size_t size) { return counted(__libc_malloc(size), size); }

void free(void *block)
{
    uncount(block);
    __libc_free(block);
}

void *calloc(size_t count, size_t size) { return counted(__libc_calloc(count, size), count * size); }

void *realloc(void *block, size_t size)
{
    if (block == nullptr) return malloc(size);
    size_t before = malloc_usable_size(block);
    void *moved = __libc_realloc(block, size);
    if (moved == nullptr) {
        // realloc(block, 0) frees the block; a larger size that failed leaves it as it was.
        if (size == 0) {
            liveBytes.fetch_sub(static_cast<long long>(before), std::memory_order_relaxed);
            liveBlocks.fetch_sub(1, std::memory_order_relaxed);
        }
        if (size > 0 && wexRefusedAllocation != nullptr) wexRefusedAllocation(size);
        return nullptr;
    }
    liveBytes.fetch_add(static_cast<long long>(malloc_usable_size(moved)) - static_cast<long long>(before),
                        std::memory_order_relaxed);
    return moved;
}

void *memalign(size_t alignment, size_t size) { return counted(__libc_memalign(alignment, size), size); }

void *aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void **result, size_t alignment, size_t size)
{
    if (alignment < sizeof(void *) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void *block = memalign(alignment, size);
    if (block == nullptr) return ENOMEM;
    *result = block;
    return 0;
}

void *valloc(size_t size) { return memalign(4096, size); }

void *pvalloc(size_t size) { return memalign(4096, (size + 4095) & ~size_t{4095}); }

}  // extern "C"

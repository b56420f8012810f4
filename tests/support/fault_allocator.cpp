#include "tests/support/fault_allocator.h"

#include <cstdlib>

namespace {
long successesLeft = -1;
long liveBlocks = 0;
long requests = 0;

bool grant()
{
    ++requests;
    if (successesLeft == 0) return false;
    if (successesLeft > 0) --successesLeft;
    return true;
}
}  // namespace

extern "C" {
void faultAllocatorFailAfter(long successes) { successesLeft = successes; }
long faultAllocatorLiveBlocks() { return liveBlocks; }
long faultAllocatorRequests() { return requests; }
void faultAllocatorReset()
{
    successesLeft = -1;
    requests = 0;
}

void *faultAllocate(size_t bytes)
{
    if (!grant()) return nullptr;
    void *block = std::malloc(bytes);
    if (block != nullptr) ++liveBlocks;
    return block;
}

void *faultAllocateZeroed(size_t count, size_t size)
{
    if (!grant()) return nullptr;
    void *block = std::calloc(count, size);
    if (block != nullptr) ++liveBlocks;
    return block;
}

void faultFree(void *block)
{
    if (block != nullptr) --liveBlocks;
    std::free(block);
}
}

#include "tests/support/fault_allocator.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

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

// Every block is followed by bytes of a pattern with no zero in it, so that
// a read one element past the end of an array meets a value that is not
// zero in a release build too. Under the address sanitizer a block is as
// long as asked, so that the sanitizer reports such a read itself.
#if defined(__SANITIZE_ADDRESS__)
const size_t tailBytes = 0;
#else
const size_t tailBytes = 16;
#endif
const unsigned char tailPattern = 0xA5;

void *withTail(void *block, size_t bytes)
{
    if (block == nullptr) return nullptr;
    ++liveBlocks;
    std::memset(static_cast<unsigned char *>(block) + bytes, tailPattern, tailBytes);
    return block;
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
    if (!grant() || bytes > SIZE_MAX - tailBytes) return nullptr;
    return withTail(std::malloc(bytes + tailBytes), bytes);
}

void *faultAllocateZeroed(size_t count, size_t size)
{
    if (!grant() || (size != 0 && count > (SIZE_MAX - tailBytes) / size)) return nullptr;
    size_t bytes = count * size;
    return withTail(std::calloc(1, bytes + tailBytes), bytes);
}

void faultFree(void *block)
{
    if (block != nullptr) --liveBlocks;
    std::free(block);
}
}

// A C allocator that can be told to fail, and counts what is still taken.
// The module's test twin takes all its memory from here. In a build without
// the address sanitizer each block is followed by bytes that are not zero,
// so that reading past its end changes what the reader sees.
#pragma once

#include <cstddef>

#if defined(_WIN32)
#define FAULT_ALLOCATOR_API __declspec(dllexport)
#else
#define FAULT_ALLOCATOR_API __attribute__((visibility("default")))
#endif

extern "C" {
// After `successes` more allocations every allocation fails; -1 never fails.
FAULT_ALLOCATOR_API void faultAllocatorFailAfter(long successes);
// Blocks taken and not yet freed.
FAULT_ALLOCATOR_API long faultAllocatorLiveBlocks();
// Allocation requests since the last reset, failed ones included.
FAULT_ALLOCATOR_API long faultAllocatorRequests();
// Never fail again, and zero the request count.
FAULT_ALLOCATOR_API void faultAllocatorReset();

FAULT_ALLOCATOR_API void *faultAllocate(size_t bytes);
FAULT_ALLOCATOR_API void *faultAllocateZeroed(size_t count, size_t size);
FAULT_ALLOCATOR_API void faultFree(void *block);
}

// The module's allocator in its test twin: every block comes from the
// fault-injecting allocator, so tests can make it fail and count leaks.
#include "module/allocator.h"
#include "tests/support/fault_allocator.h"

void *moduleAllocate(size_t bytes) { return faultAllocate(bytes); }

void *moduleAllocateZeroed(size_t count, size_t size) { return faultAllocateZeroed(count, size); }

void moduleFree(void *block) { faultFree(block); }

#include "module/allocator.h"

#include <cstdlib>

void *moduleAllocate(size_t bytes) { return std::malloc(bytes); }

void *moduleAllocateZeroed(size_t count, size_t size) { return std::calloc(count, size); }

void moduleFree(void *block) { std::free(block); }

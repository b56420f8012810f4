// The C allocator, as the commands take memory from it. The module file
// links allocator.cpp (malloc, calloc and free themselves); the tests link a
// twin that can be told to fail, to prove every path frees what it took.
#pragma once

#include <cstddef>

void *moduleAllocate(size_t bytes);
void *moduleAllocateZeroed(size_t count, size_t size);
void moduleFree(void *block);

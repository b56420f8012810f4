// The heap in use in this process, as the leak rule of a case measures it
// after each stretch of activations.
#pragma once

namespace cli {

struct HeapUse {
    long long bytes = 0;   // in the blocks in use
    long long blocks = 0;  // blocks in use; 0 where they cannot be counted
};

// As the program's counted allocator counts them (heap_count.cpp), or the
// sanitizer's allocator in a sanitized build, or else (bytes alone) as the C
// run-time's allocator does; on Windows, the blocks in use in every heap of
// the process, the C run-time's among them.
HeapUse heapInUse();

}  // namespace cli

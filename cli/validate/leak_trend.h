// The leak rule of a case: heap that a module's activations take and never
// give back, told from a cache that fills and stops by the heap's trend.
//
// The heap in use is measured after the warm-up (the first two activations,
// in which a module and the C run-time may keep first allocations for good,
// and the code-page conversions settle), then at the end of stretches of
// activations, each ending where twice the one before ends: 3 to 12, 13 to
// 24, 25 to 48. A stretch over which the heap did not grow ends the case
// clean; growth over every one of them, to the last, is a leak. So growth
// that never stops is found: on every activation, on every second or every
// tenth (whatever the first), and a buffer that doubles as it fills (each
// doubling falls in every stretch); a cache that stops growing within 24
// activations is not a leak.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/validate/heap_use.h"

namespace cli {

constexpr int warmUpActivations = 2;
constexpr int firstStretchEnd = 12;
constexpr int lastStretchEnd = 48;
// Bytes by which the heap may grow over a stretch in the blocks it had: a
// block of the C run-time's own that grew (seen, rarely, with the code-page
// conversions). A new block, of any size, is growth.
constexpr long long grownBlockBytes = 16;

// Whether the heap grew from before to after: more blocks, or more than
// grownBlockBytes more bytes.
bool heapGrew(HeapUse before, HeapUse after);

struct HeapTrend {
    int activations = 0;           // the activations run
    bool leak = false;             // the heap grew over every stretch
    HeapUse afterWarmUp, last;     // after the warm-up, after the last activation
    std::vector<int> stretchEnds;  // the activations that ended the stretches run
};

// Runs activate (one activation a call) as the trend needs: to the end of
// the first stretch, then on through each stretch while the one before grew
// the heap. measure gives the heap in use between activations.
HeapTrend followHeapTrend(const std::function<void()> &activate, const std::function<HeapUse()> &measure);

// What a leak's finding says: the stretches and how much the heap grew.
std::string leakDetail(const HeapTrend &trend);

}  // namespace cli

// RandomDeSel's draw as the command describes it, for the tests and the fuzz
// target that hold the module's draw to it: one generator value modulo the
// pool per try, over an array of 4-byte entries, a try that hits a marked
// entry spent and repeated.
#pragma once

#include <cstdint>
#include <vector>

#include "commands/tools/random_draw.h"

namespace plaindraw {

inline std::vector<int32_t> plainDraw(RandomGenerator *generator, int32_t poolSize, int32_t changes)
{
    std::vector<int32_t> marks(static_cast<size_t>(poolSize), 0);
    for (int32_t marked = 0; marked < changes;) {
        uint32_t index = nextRandom(generator) % static_cast<uint32_t>(poolSize);
        if (marks[index] != 0) continue;
        marks[index] = 1;
        ++marked;
    }
    return marks;
}

}  // namespace plaindraw

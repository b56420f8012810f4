// RandomDeSel's draw against the draw as the command describes it (one
// generator value modulo the pool per try, over an array of 4-byte entries),
// for any pool size, number of changes and generator state: both must mark
// the same entries and leave the generator in the same state.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "commands/tools/random_draw.h"
#include "fuzz/plain_draw.h"

// Input: pool size and changes (4 bytes each), then the generator's words.
// Pools up to 2^12 entries, or up to 2^20 when the size's top bit is set (so
// that most runs are quick); a generator of four zero words never moves, so
// it stands for the seeds.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint32_t words[6] = {};
    std::memcpy(words, data, size < sizeof words ? size : sizeof words);
    uint32_t sizes = (words[0] >> 31) != 0 ? 1u << 20 : 1u << 12;
    int32_t pool = static_cast<int32_t>(words[0] % sizes) + 1;
    int32_t changes = static_cast<int32_t>(words[1] % static_cast<uint32_t>(pool + 1));
    RandomGenerator start = {words[2], words[3], words[4], words[5]};
    if ((start.x | start.y | start.z | start.w) == 0) start = {123456789u, 362436069u, 521288629u, 88675123u};

    RandomGenerator plain = start, drawn = start;
    std::vector<int32_t> expected = plaindraw::plainDraw(&plain, pool, changes);
    std::vector<int32_t> marks(static_cast<size_t>(pool), 0);
    drawMarks(&drawn, marks.data(), pool, changes);
    if (marks != expected || std::memcmp(&plain, &drawn, sizeof plain) != 0) {
        std::fprintf(stderr, "draw differs: pool %d, changes %d\n", pool, changes);
        __builtin_trap();
    }
    return 0;
}

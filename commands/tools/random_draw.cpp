// The draw of RandomDeSel: rejection sampling over the mark array.
#include "commands/tools/random_draw.h"

uint32_t nextRandom(RandomGenerator *generator)
{
    uint32_t t = generator->x ^ (generator->x << 11);
    uint32_t v = generator->w ^ (generator->w >> 19) ^ t ^ (t >> 8);
    generator->x = generator->y;
    generator->y = generator->z;
    generator->z = generator->w;
    generator->w = v;
    return v;
}

namespace {

// value % divisor for a divisor fixed over many values, by two
// multiplications instead of a division: inverse is 2^64 / divisor rounded
// up, and the high half of (inverse * value mod 2^64) * divisor is the
// remainder, exactly, for every 32-bit value and divisor above 0.
uint64_t remainderInverse(uint32_t divisor) { return UINT64_MAX / divisor + 1; }

uint32_t remainderOf(uint32_t value, uint32_t divisor, uint64_t inverse)
{
    uint64_t fraction = inverse * value;
    // The high half of the 96-bit product fraction * divisor, in two 64-bit
    // products: neither the sum nor a partial product overflows.
    uint64_t low = (fraction & 0xFFFFFFFFu) * divisor;
    uint64_t high = (fraction >> 32) * divisor;
    return static_cast<uint32_t>((high + (low >> 32)) >> 32);
}

// Turns the bits the draw left at the start of the array into one entry
// per pool element, 1 where the bit is set. It works from the last word of
// bits down: the 32 entries of word w cover the bytes of words 32w to
// 32w + 31, which were turned into entries before it, and word 0 is read
// whole before its entries overwrite it.
void expandMarks(int32_t *marks, int32_t poolSize)
{
    const uint32_t *bits = reinterpret_cast<const uint32_t *>(marks);
    uint32_t pool = static_cast<uint32_t>(poolSize);
    for (uint32_t w = (pool + 31) / 32; w-- > 0;) {
        uint32_t word = bits[w];
        uint32_t first = w * 32;
        uint32_t count = pool - first < 32 ? pool - first : 32;
        for (uint32_t b = count; b-- > 0;) marks[first + b] = static_cast<int32_t>((word >> b) & 1u);
    }
}

}  // namespace

// The "already marked" test of the draw runs on one bit per pool element, kept at the
// start of the mark array itself: a 32nd of the array's size, so the random
// reads and writes of the draw stay in the processor's cache where the
// array's 4-byte entries would not. The block is zero-filled, so every bit
// starts clear. Once every change is drawn, expandMarks turns the bits into
// the entries.
void drawMarks(RandomGenerator *state, int32_t *marks, int32_t poolSize, int32_t changes)
{
    uint32_t *bits = reinterpret_cast<uint32_t *>(marks);
    RandomGenerator generator = *state;
    uint32_t pool = static_cast<uint32_t>(poolSize);
    uint64_t inverse = remainderInverse(pool);
    for (int32_t marked = 0; marked < changes;) {
        uint32_t index = remainderOf(nextRandom(&generator), pool, inverse);
        uint32_t bit = 1u << (index % 32);
        uint32_t word = bits[index / 32];
        // Written whether or not the bit was clear, and counted by the bit's
        // old value: a rejected value costs no mispredicted branch.
        bits[index / 32] = word | bit;
        marked += static_cast<int32_t>(((word & bit) == 0));
    }
    *state = generator;
    expandMarks(marks, poolSize);
}

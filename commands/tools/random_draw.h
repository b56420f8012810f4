// The draw of RandomDeSel: which ranks of the pool change, chosen by the
// module's xorshift128 generator.
#pragma once

#include <cstdint>

// The generator's four words; RandomDeSel keeps one for as long as the
// module is loaded, starting at the algorithm's published seeds.
struct RandomGenerator {
    uint32_t x, y, z, w;
};

// One xorshift128 step (shifts 11, 19, 8): advances the generator and
// returns its new value.
uint32_t nextRandom(RandomGenerator *generator);

// Marks `changes` distinct entries of `marks`, an array of poolSize 4-byte
// entries that the caller allocated zero-filled: each change takes the next
// generator value modulo poolSize as an index, spends another value when
// that entry is already marked, and sets it to 1 when it is not. On return
// exactly `changes` entries are 1 and the rest 0. The generator is read
// once and written back once. poolSize must be at least 1 and changes at
// most poolSize.
void drawMarks(RandomGenerator *generator, int32_t *marks, int32_t poolSize, int32_t changes);

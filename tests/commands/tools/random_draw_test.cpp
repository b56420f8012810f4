// The draw of RandomDeSel against the draw as the command describes it: one
// generator value modulo the pool per try over an array of 4-byte entries,
// a try that hits a marked entry spent and repeated. Both must mark the same
// entries and leave the generator in the same state, whatever the pool's
// size against the 32 bits of a word and the share of it that changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "commands/tools/random_draw.h"

namespace {

const RandomGenerator kSeeds = {123456789u, 362436069u, 521288629u, 88675123u};

std::vector<int32_t> plainDraw(RandomGenerator *generator, int32_t poolSize, int32_t changes)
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

struct DrawCase {
    int32_t pool;
    int32_t changes;
};

class RandomDraw : public ::testing::TestWithParam<DrawCase> {};

TEST_P(RandomDraw, MarksWhatThePlainDrawMarks)
{
    const DrawCase c = GetParam();
    // Three runs in a row, as the generator carries on from run to run.
    RandomGenerator plain = kSeeds, drawn = kSeeds;
    for (int run = 0; run < 3; ++run) {
        std::vector<int32_t> expected = plainDraw(&plain, c.pool, c.changes);
        std::vector<int32_t> marks(static_cast<size_t>(c.pool), 0);
        drawMarks(&drawn, marks.data(), c.pool, c.changes);
        ASSERT_EQ(marks, expected) << "run " << run;
        ASSERT_EQ(drawn.x, plain.x);
        ASSERT_EQ(drawn.y, plain.y);
        ASSERT_EQ(drawn.z, plain.z);
        ASSERT_EQ(drawn.w, plain.w);
    }
}

INSTANTIATE_TEST_SUITE_P(Pools, RandomDraw,
                         ::testing::Values(DrawCase{1, 1}, DrawCase{2, 1}, DrawCase{10, 4}, DrawCase{31, 30},
                                           DrawCase{32, 32}, DrawCase{33, 1}, DrawCase{33, 32}, DrawCase{64, 63},
                                           DrawCase{65, 64}, DrawCase{1000, 1}, DrawCase{1000, 999},
                                           DrawCase{40001, 20000}, DrawCase{65537, 65536}, DrawCase{1 << 20, 1 << 19},
                                           DrawCase{2147483, 3}),
                         [](const auto &test) {
                             return "Pool" + std::to_string(test.param.pool) + "Changes" +
                                    std::to_string(test.param.changes);
                         });

// The first values after the seeds, modulo 10, are 6, 0, 8, 8, 8, 4: a pool
// of 10 with four changes marks 0, 4, 6 and 8 and spends six values.
TEST(RandomDraw, FirstRunAfterTheSeeds)
{
    RandomGenerator generator = kSeeds;
    std::vector<int32_t> marks(10, 0);
    drawMarks(&generator, marks.data(), 10, 4);
    EXPECT_EQ(marks, (std::vector<int32_t>{1, 0, 0, 0, 1, 0, 1, 0, 1, 0}));
    RandomGenerator sixAhead = kSeeds;
    for (int i = 0; i < 6; ++i) nextRandom(&sixAhead);
    EXPECT_EQ(generator.w, sixAhead.w);
    EXPECT_EQ(generator.x, sixAhead.x);
}

}  // namespace

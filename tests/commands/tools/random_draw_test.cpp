// The draw of RandomDeSel against the draw as the command describes it
// (fuzz/plain_draw.h): both must mark the same entries and leave the
// generator in the same state, whatever the pool's size against the 32 bits
// of a word and the share of it that changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "commands/tools/random_draw.h"
#include "fuzz/plain_draw.h"

namespace {

const RandomGenerator seeds = {123456789u, 362436069u, 521288629u, 88675123u};

struct DrawCase {
    int32_t pool;
    int32_t changes;
};

class RandomDraw : public ::testing::TestWithParam<DrawCase> {};

TEST_P(RandomDraw, MarksWhatThePlainDrawMarks)
{
    const DrawCase c = GetParam();
    // Three runs in a row, as the generator carries on from run to run.
    RandomGenerator plain = seeds, drawn = seeds;
    for (int run = 0; run < 3; ++run) {
        std::vector<int32_t> expected = plaindraw::plainDraw(&plain, c.pool, c.changes);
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
    RandomGenerator generator = seeds;
    std::vector<int32_t> marks(10, 0);
    drawMarks(&generator, marks.data(), 10, 4);
    EXPECT_EQ(marks, (std::vector<int32_t>{1, 0, 0, 0, 1, 0, 1, 0, 1, 0}));
    RandomGenerator sixAhead = seeds;
    for (int i = 0; i < 6; ++i) nextRandom(&sixAhead);
    EXPECT_EQ(generator.w, sixAhead.w);
    EXPECT_EQ(generator.x, sixAhead.x);
}

}  // namespace

// The leak rule on the heap's trend alone: activations that count, and a
// heap in use given for each number of activations run, as fault and sound
// modules of every kind would leave it.
#include <gtest/gtest.h>

#include <functional>

#include "cli/validate/leak_trend.h"

namespace {

using cli::HeapUse;

struct GrowthCase {
    const char *name;
    HeapUse before, after;
    bool grew;
};

TEST(LeakTrend, AStretchGrewByANewBlockOrByMoreThanABlockOfTheRunTimeGrows)
{
    const GrowthCase cases[] = {
        {"the same", {1000, 10}, {1000, 10}, false},
        {"16 bytes in the blocks it had", {1000, 10}, {1016, 10}, false},
        {"17 bytes in the blocks it had", {1000, 10}, {1017, 10}, true},
        {"a block of no bytes", {1000, 10}, {1000, 11}, true},
        {"a block more, fewer bytes", {1000, 10}, {900, 11}, true},
        {"fewer blocks, more bytes", {1000, 10}, {2000, 9}, true},
        {"less of both", {1000, 10}, {500, 5}, false},
        {"bytes alone, where blocks are not counted", {1000, 0}, {1017, 0}, true},
    };
    for (const GrowthCase &c : cases) EXPECT_EQ(cli::heapGrew(c.before, c.after), c.grew) << c.name;
}

struct TrendCase {
    const char *name;
    std::function<HeapUse(int)> heapAfter;  // the heap in use once that many activations have run
    bool leak;
    int activations;  // that the trend ran
};

// A block of size kept on each activation n where kept(n) holds.
std::function<HeapUse(int)> keeps(std::function<bool(int)> kept, long long size)
{
    return [=](int activations) {
        HeapUse use{100000, 500};
        for (int n = 1; n <= activations; ++n)
            if (kept(n)) use = {use.bytes + size, use.blocks + 1};
        return use;
    };
}

// One block that holds four bytes for every activation so far, its room
// doubling whenever it is full, from a room of first bytes.
std::function<HeapUse(int)> doubling(long long first)
{
    return [=](int activations) {
        long long room = first;
        while (room < 4LL * activations) room *= 2;
        return HeapUse{100000 + room, 501};
    };
}

TEST(LeakTrend, GrowthThatNeverStopsIsALeakAndACacheThatFillsIsNot)
{
    std::vector<TrendCase> cases = {
        {"nothing kept", keeps([](int) { return false; }, 0), false, 12},
        {"kept by the warm-up alone", keeps([](int n) { return n <= 2; }, 4096), false, 12},
        {"every activation", keeps([](int) { return true; }, 100), true, 48},
        {"every other", keeps([](int n) { return n % 2 == 1; }, 64), true, 48},
        {"a block of 8 bytes every tenth", keeps([](int n) { return n % 10 == 7; }, 8), true, 48},
        {"a cache of 5 entries", keeps([](int n) { return n <= 5; }, 200), false, 24},
        {"a cache of 12", keeps([](int n) { return n <= 12; }, 200), false, 24},
        {"a cache of 20", keeps([](int n) { return n <= 20; }, 200), false, 48},
        {"a cache of 24", keeps([](int n) { return n <= 24; }, 200), false, 48},
        {"once, late", keeps([](int n) { return n == 30; }, 200), false, 12},
        {"on the first and second stretches only", keeps([](int n) { return n == 5 || n == 20; }, 200), false, 48},
    };
    // Every tenth activation, whichever comes first.
    for (int phase = 0; phase < 10; ++phase)
        cases.push_back({"every tenth", keeps([=](int n) { return n % 10 == phase; }, 64), true, 48});
    // A buffer doubling from any room its first twelve activations outgrow.
    for (long long first : {1, 4, 16, 24, 40}) cases.push_back({"a doubling buffer", doubling(first), true, 48});
    for (const TrendCase &c : cases) {
        int run = 0;
        cli::HeapTrend trend = cli::followHeapTrend([&] { ++run; }, [&] { return c.heapAfter(run); });
        EXPECT_EQ(trend.leak, c.leak) << c.name;
        EXPECT_EQ(trend.activations, c.activations) << c.name;
        EXPECT_EQ(run, c.activations) << c.name;
    }
}

TEST(LeakTrend, ALeakSaysHowMuchOverWhichActivations)
{
    int run = 0;
    cli::HeapTrend trend = cli::followHeapTrend([&] { ++run; },
                                                [&] {
                                                    return HeapUse{1000 + 100LL * run, 10LL + run};
                                                });
    ASSERT_TRUE(trend.leak);
    EXPECT_EQ(cli::leakDetail(trend), "heap still growing after 48 activations: 4600 bytes more in use in 46 more "
                                      "blocks than after the first 2, growing over each of activations 3 to 12, 13 "
                                      "to 24 and 25 to 48");
}

}  // namespace

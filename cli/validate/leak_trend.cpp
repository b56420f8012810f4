/*
 * Runs a case's activations in stretches and tells from the heap measured between them whether it
 * leaks. followHeapTrend holds each measure against the one before through heapGrew and stops at
 * the first stretch without growth. leakDetail says the heap is still growing, so it fits only a
 * trend with leak set.
 */
#include "cli/validate/leak_trend.h"

namespace cli {

namespace {

constexpr size_t stretchCount()
{
    size_t count = 0;
    for (int end = firstStretchEnd; end <= lastStretchEnd; end *= 2) ++count;
    return count;
}

}  // namespace

bool heapGrew(HeapUse before, HeapUse after)
{
    // Where blocks cannot be counted both counts are 0 and the bytes alone decide: 16 more are no
    // growth, 17 are.
    return after.blocks > before.blocks || after.bytes - before.bytes > grownBlockBytes;
}

HeapTrend followHeapTrend(const std::function<void()> &activate, const std::function<HeapUse()> &measure)
{
    HeapTrend trend;
    trend.stretchEnds.reserve(stretchCount());  // before the first measure, which it must not change
    auto runTo = [&](int end) {
        // The count carries over between calls, so runTo(24) after runTo(12) runs 12 activations.
        for (; trend.activations < end; ++trend.activations) activate();
        return measure();
    };
    trend.afterWarmUp = runTo(warmUpActivations);
    trend.last = trend.afterWarmUp;
    for (int end = firstStretchEnd; end <= lastStretchEnd; end *= 2) {
        HeapUse before = trend.last;
        trend.last = runTo(end);
        trend.stretchEnds.push_back(end);
        if (!heapGrew(before, trend.last)) return trend;
    }
    trend.leak = true;
    return trend;
}

std::string leakDetail(const HeapTrend &trend)
{
    std::string stretches;
    int start = warmUpActivations + 1;
    for (size_t i = 0; i < trend.stretchEnds.size(); ++i) {
        // Ends of 12, 24 and 48 read "3 to 12, 13 to 24 and 25 to 48".
        stretches += i == 0 ? "" : i + 1 == trend.stretchEnds.size() ? " and " : ", ";
        stretches += std::to_string(start) + " to " + std::to_string(trend.stretchEnds[i]);
        start = trend.stretchEnds[i] + 1;
    }
    long long bytes = trend.last.bytes - trend.afterWarmUp.bytes;
    long long blocks = trend.last.blocks - trend.afterWarmUp.blocks;
    std::string inBlocks = blocks > 0 ? "in " + std::to_string(blocks) + " more blocks" : "in no more blocks";
    return "heap still growing after " + std::to_string(trend.activations) + " activations: " + std::to_string(bytes) +
           " bytes more in use " + inBlocks + " than after the first " + std::to_string(warmUpActivations) +
           ", growing over each of activations " + stretches;
}

}  // namespace cli

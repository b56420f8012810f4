#include "cli/validate/case_runner.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#ifndef _WIN32
#include <malloc.h>
#endif
#include <set>
#include <string_view>

#if defined(__SANITIZE_ADDRESS__)
#define WEX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WEX_ASAN 1
#endif
#endif
#ifdef WEX_ASAN
// The sanitizer's count of the heap blocks in use (its allocator interface).
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

#ifndef _WIN32
// The counted allocator of the wextools program (heap_count.cpp), when it is linked in.
extern "C" long long wexCountedHeapBytes() __attribute__((weak));
#endif

namespace cli {

namespace {

const std::string_view servedGlobals[] = {GLOBAL_PRODUCT_INFO, GLOBAL_STATE_QUERY, GLOBAL_MESSAGES,
                                          GLOBAL_PANEL_SERVICES};

struct Activation {
    int32_t result = 0;
    std::vector<std::string> trace;
};

// Tells each breach of the activation to the sink as it is recorded, once a case.
Activation activateOnce(const sim::Module::Command &command, const GeneratedCase &generated, const CaseSink &sink,
                        std::set<std::string> &seen)
{
    sim::Host host(generated.mesh);
    host.setChecks(sim::Checks::HostRules);
    host.setGuardedTexts(true);
    generated.applyTo(host);
    sim::Host::Listener listener;
    if (sink.trace) listener.call = [&](const std::string &line) { sink.trace("  " + line); };
    listener.breach = [&](sim::Rule rule, const std::string &breach) {
        if (sink.trace) sink.trace("  breach: " + breach);
        std::string name(sim::ruleName(rule));
        if (!seen.insert(name + '\t' + breach).second) return;
        sink.finding(rule == sim::Rule::Result ? Category::Result : Category::Breach, name, breach);
    };
    host.setListener(std::move(listener));
    Activation activation;
    activation.result = sim::runActivation(command.activate, host).value_or(0);
    activation.trace = host.trace();
    return activation;
}

#ifdef _WIN32
// The bytes of the blocks in use in one heap, walked under its lock.
long long heapBytesInUse(HANDLE heap)
{
    long long bytes = 0;
    if (HeapLock(heap) == 0) return 0;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heap, &entry) != 0)
        if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) bytes += static_cast<long long>(entry.cbData);
    HeapUnlock(heap);
    return bytes;
}
#endif

}  // namespace

long long heapInUse()
{
#if defined(_WIN32)
    HANDLE heaps[256];
    DWORD count = GetProcessHeaps(256, heaps);
    long long bytes = 0;
    for (DWORD h = 0; h < count && h < 256; ++h) bytes += heapBytesInUse(heaps[h]);
    return bytes;
#elif defined(WEX_ASAN)
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    if (wexCountedHeapBytes != nullptr) return wexCountedHeapBytes();
    struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
#endif
}

void runCase(const sim::Module::Command &command, const GeneratedCase &generated, const CaseSink &sink)
{
    std::set<std::string> seen;  // breaches and globals already told, as "rule\tcall"
    long long heap[activationsPerCase] = {};
    for (int run = 0; run < activationsPerCase; ++run) {
        if (sink.trace) sink.trace("activation " + std::to_string(run + 1) + ":");
        {
            Activation activation = activateOnce(command, generated, sink, seen);
            if (sink.trace) sink.trace("  result " + std::to_string(activation.result));
            for (const std::string &line : activation.trace) {
                if (line.rfind("global ", 0) != 0) continue;
                std::string name = line.substr(7);
                if (std::find(std::begin(servedGlobals), std::end(servedGlobals), name) != std::end(servedGlobals))
                    continue;
                if (seen.insert("global\t" + name).second) sink.unknownGlobal(name);
            }
        }
        // Measured once the host and everything it handed out are gone.
        heap[run] = heapInUse();
        if (sink.trace) sink.trace("  heap in use after it: " + std::to_string(heap[run]) + " bytes");
    }
    // A leak grows the heap on every activation after the warm-up, by a
    // block at least: the C allocator's smallest holds 24 bytes. Growth of
    // 16 bytes or less is an existing block of the C run-time's own that
    // grew (seen, rarely, with the code-page conversions), never a new block.
    constexpr long long runTimeGrowth = 16;
    constexpr int last = activationsPerCase - 1, first = warmUpActivations - 1;
    long long least = heap[first + 1] - heap[first];
    for (int run = first + 2; run < activationsPerCase; ++run) least = std::min(least, heap[run] - heap[run - 1]);
    if (least > runTimeGrowth)
        sink.finding(Category::Leak, "",
                     "at least " + std::to_string(least) + " bytes of heap kept by each activation (" +
                         std::to_string(heap[last] - heap[first]) + " over the " + std::to_string(last - first) +
                         " activations after " + std::to_string(warmUpActivations) + " to warm up)");
}

}  // namespace cli

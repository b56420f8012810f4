#include "cli/validate/case_runner.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#ifndef _WIN32
#include <malloc.h>
#endif
#include <ostream>
#include <set>
#include <string_view>

#include "cli/outputs/display_text.h"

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
    std::vector<std::string> breaches;
    std::vector<sim::Rule> rules;
    std::vector<std::string> notServed;
    std::vector<std::string> trace;
};

Activation activateOnce(const sim::Module::Command &command, const GeneratedCase &generated)
{
    sim::Host host(generated.mesh);
    host.setChecks(sim::Checks::HostRules);
    host.setGuardedMemory(true);
    generated.applyTo(host);
    Activation activation;
    activation.result = sim::runActivation(command.activate, host).value_or(0);
    activation.breaches = host.breaches();
    activation.rules = host.breachRules();
    activation.notServed = host.notServed();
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

void runCase(const sim::Module::Command &command, const GeneratedCase &generated, const CaseSink &sink,
             std::ostream *trace)
{
    std::set<std::string> seen;  // breaches and globals already told, as "rule\tcall"
    long long heap[activationsPerCase] = {};
    for (int run = 0; run < activationsPerCase; ++run) {
        {
            Activation activation = activateOnce(command, generated);
            if (trace != nullptr) {
                *trace << "activation " << run + 1 << ":\n";
                for (const std::string &line : activation.trace) *trace << "  " << line << '\n';
                for (const std::string &line : activation.breaches) *trace << "  breach: " << line << '\n';
                for (const std::string &line : activation.notServed) *trace << "  not served: " << line << '\n';
                *trace << "  result " << activation.result << '\n';
            }
            for (size_t b = 0; b < activation.breaches.size(); ++b) {
                std::string rule(sim::ruleName(activation.rules[b]));
                if (!seen.insert(rule + '\t' + activation.breaches[b]).second) continue;
                Category category = activation.rules[b] == sim::Rule::Result ? Category::Result : Category::Breach;
                sink.finding(category, rule, activation.breaches[b]);
            }
            for (const std::string &line : activation.notServed)
                if (seen.insert("not served\t" + line).second) sink.finding(Category::NotServed, "", line);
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
        if (trace != nullptr) *trace << "  heap in use after it: " << heap[run] << " bytes\n";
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

size_t reproduceCase(const sim::Module::Command &command, uint64_t seed, std::ostream &out)
{
    GeneratedCase generated = makeCase(seed);
    out << "case " << displayText(command.name + ":" + std::to_string(seed)) << ": "
        << displayText(generated.describe()) << '\n';
    size_t findings = 0;
    CaseSink sink{
        [&](Category category, const std::string &rule, const std::string &detail) {
            ++findings;
            out << "finding: " << categoryName(category) << (rule.empty() ? "" : " [" + rule + "]") << "  "
                << displayText(detail) << '\n';
        },
        [&](const std::string &global) {
            out << "global asked for that the host does not serve: \"" << displayText(global) << "\"\n";
        },
    };
    out.flush();
    runCase(command, generated, sink, &out);
    out << findings << " finding(s) in process (a crash or hang ends this process instead)\n";
    return findings;
}

}  // namespace cli

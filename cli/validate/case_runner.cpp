#include "cli/validate/case_runner.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "cli/validate/heap_use.h"
#include "cli/validate/leak_trend.h"

namespace cli {

namespace {

const std::string_view servedGlobals[] = {GLOBAL_PRODUCT_INFO, GLOBAL_STATE_QUERY, GLOBAL_MESSAGES,
                                          GLOBAL_PANEL_SERVICES};

// What a case has told so far (breaches, globals), by the hashes of their
// texts, in room taken before the first activation: the case's own record
// must not grow the heap that the leak rule measures between activations.
// Past its room, what is new goes untold.
class Told {
public:
    Told() { hashes_.reserve(room); }
    // True the first time a text is offered.
    bool first(const std::string &text)
    {
        size_t hash = std::hash<std::string>{}(text);
        if (std::find(hashes_.begin(), hashes_.end(), hash) != hashes_.end() || hashes_.size() == room) return false;
        hashes_.push_back(hash);
        return true;
    }

private:
    static constexpr size_t room = 1024;
    std::vector<size_t> hashes_;
};

struct Activation {
    int32_t result = 0;
    std::vector<std::string> trace;
};

// Tells each breach of the activation to the sink as it is recorded, once a case.
Activation activateOnce(const sim::Module::Command &command, const GeneratedCase &generated, const CaseSink &sink,
                        Told &told)
{
    sim::Host host(generated.mesh);
    host.setChecks(sim::Checks::HostRules);
    host.setGuardedMemory(true);
    generated.applyTo(host);
    sim::Host::Listener listener;
    if (sink.trace) listener.call = [&](const std::string &line) { sink.trace("  " + line); };
    listener.breach = [&](sim::Rule rule, const std::string &breach) {
        if (sink.trace) sink.trace("  breach: " + breach);
        std::string name(sim::ruleName(rule));
        if (!told.first(name + '\t' + breach)) return;
        sink.finding(rule == sim::Rule::Result ? Category::Result : Category::Breach, name, breach);
    };
    listener.notServed = [&](const std::string &line) {
        if (sink.trace) sink.trace("  not served: " + line);
        if (told.first("not served\t" + line)) sink.finding(Category::NotServed, "", line);
    };
    host.setListener(std::move(listener));
    Activation activation;
    activation.result = sim::runActivation(command.activate, host).value_or(0);
    activation.trace = host.trace();
    return activation;
}

}  // namespace

void runCase(const sim::Module::Command &command, const GeneratedCase &generated, const CaseSink &sink)
{
    Told told;  // breaches, what was not served and globals, as "rule\tcall", "not served\tline", "global\tname"
    int run = 0;
    auto activate = [&] {
        {
            ++run;
            if (sink.trace) sink.trace("activation " + std::to_string(run) + ":");
            Activation activation = activateOnce(command, generated, sink, told);
            if (sink.trace) sink.trace("  result " + std::to_string(activation.result));
            for (const std::string &line : activation.trace) {
                if (line.rfind("global ", 0) != 0) continue;
                std::string name = line.substr(7);
                if (std::find(std::begin(servedGlobals), std::end(servedGlobals), name) != std::end(servedGlobals))
                    continue;
                if (told.first("global\t" + name)) sink.unknownGlobal(name);
            }
        }
        // Measured once the host and everything it handed out are gone.
        if (sink.trace) {
            HeapUse heap = heapInUse();
            sink.trace("  heap in use after it: " + std::to_string(heap.bytes) + " bytes in " +
                       std::to_string(heap.blocks) + " blocks");
        }
    };
    HeapTrend trend = followHeapTrend(activate, heapInUse);
    if (trend.leak) sink.finding(Category::Leak, "", leakDetail(trend));
}

}  // namespace cli

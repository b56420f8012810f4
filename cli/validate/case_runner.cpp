#include "cli/validate/case_runner.h"

#include <algorithm>
#include <ostream>
#include <functional>
#include <string_view>

#include "cli/outputs/display_text.h"
#include "cli/validate/heap_use.h"
#include "cli/validate/leak_trend.h"

namespace cli {

namespace {

const std::string_view servedGlobals[] = {GLOBAL_PRODUCT_INFO, GLOBAL_STATE_QUERY, GLOBAL_MESSAGES,
                                          GLOBAL_PANEL_SERVICES};

struct Activation {
    int32_t result = 0;
    std::vector<std::string> breaches;
    std::vector<sim::Rule> rules;
    std::vector<std::string> trace;
};

Activation activateOnce(const sim::Module::Command &command, const GeneratedCase &generated)
{
    sim::Host host(generated.mesh);
    host.setChecks(sim::Checks::HostRules);
    host.setGuardedTexts(true);
    generated.applyTo(host);
    Activation activation;
    activation.result = sim::runActivation(command.activate, host).value_or(0);
    activation.breaches = host.breaches();
    activation.rules = host.breachRules();
    activation.trace = host.trace();
    return activation;
}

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

}  // namespace

void runCase(const sim::Module::Command &command, const GeneratedCase &generated, const CaseSink &sink,
             std::ostream *trace)
{
    Told told;  // breaches and globals, as "rule\tcall" and "global\tname"
    int run = 0;
    auto activate = [&] {
        {
            Activation activation = activateOnce(command, generated);
            ++run;
            if (trace != nullptr) {
                *trace << "activation " << run << ":\n";
                for (const std::string &line : activation.trace) *trace << "  " << line << '\n';
                for (const std::string &line : activation.breaches) *trace << "  breach: " << line << '\n';
                *trace << "  result " << activation.result << '\n';
            }
            for (size_t b = 0; b < activation.breaches.size(); ++b) {
                std::string rule(sim::ruleName(activation.rules[b]));
                if (!told.first(rule + '\t' + activation.breaches[b])) continue;
                Category category = activation.rules[b] == sim::Rule::Result ? Category::Result : Category::Breach;
                sink.finding(category, rule, activation.breaches[b]);
            }
            for (const std::string &line : activation.trace) {
                if (line.rfind("global ", 0) != 0) continue;
                std::string name = line.substr(7);
                if (std::find(std::begin(servedGlobals), std::end(servedGlobals), name) != std::end(servedGlobals))
                    continue;
                if (told.first("global\t" + name)) sink.unknownGlobal(name);
            }
        }
        // Measured once the host and everything it handed out are gone.
        if (trace != nullptr) {
            HeapUse heap = heapInUse();
            *trace << "  heap in use after it: " << heap.bytes << " bytes in " << heap.blocks << " blocks\n";
        }
    };
    HeapTrend trend = followHeapTrend(activate, heapInUse);
    if (trend.leak) sink.finding(Category::Leak, "", leakDetail(trend));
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

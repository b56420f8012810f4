// What wextools validate finds: one record per finding, each with the case
// that reproduces it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

enum class Category : uint8_t {
    Crash,      // the case's process ended by a signal, or exited, inside the module's activation
    Hang,       // the case ran past its time limit
    Breach,     // a call broke one of the host's rules (the rule and the call in the detail)
    TextWrite,  // a write into a text the host handed out, or past its end
    Leak,       // heap memory taken and not given back, growing over repeated activations
    Result,     // an activation result the host does not define
    NotServed,  // something the module asked for that the simulated host does not serve: not a fault, not checked
    Count_
};
constexpr size_t categoryCount = static_cast<size_t>(Category::Count_);

constexpr std::array<std::string_view, categoryCount> categoryNames = {"crash", "hang",   "breach",    "text-write",
                                                                       "leak",  "result", "not-served"};
constexpr std::string_view categoryName(Category category) { return categoryNames[static_cast<size_t>(category)]; }

struct Finding {
    std::string command;
    uint64_t seed = 0;
    Category category = Category::Crash;
    std::string rule;    // breach and result: the rule's name (sim/rules.h); empty otherwise
    std::string detail;  // the call and what was wrong, the signal and where, the bytes kept, ...

    // The case, as --reproduce takes it: "COMMAND:SEED".
    std::string caseName() const { return command + ":" + std::to_string(seed); }
};

// What one case found.
struct CaseOutcome {
    std::vector<Finding> findings;
    std::vector<std::string> unknownGlobals;  // globals asked for that the host does not serve
    // How its first process ended before the case began, telling no fault,
    // when the case was run once more; empty when it was not.
    std::string restartedBecause;
};

}  // namespace cli

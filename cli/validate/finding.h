// What wextools validate finds: one record per finding, each with the case
// that reproduces it, and the categories of findings, each named and worded
// once, here (the help and docs/validate.md read them).
#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

enum class Category : uint8_t { Crash, Hang, Breach, TextWrite, Leak, Result, NotServed, Memory, Count_ };
constexpr size_t categoryCount = static_cast<size_t>(Category::Count_);

struct CategoryText {
    Category category;
    std::string_view name;  // in reports: "crash", "hang", ...
    std::string_view line;  // what a finding of it means, in one line
};

// Every category, in the order of Category.
inline constexpr CategoryText categoryTexts[] = {
    {Category::Crash, "crash",
     "the case's process ended by a signal or an exception, or exited, or ended the process that started it"},
    {Category::Hang, "hang", "the case ran past its time limit"},
    {Category::Breach, "breach", "a call broke one of the host's rules (--list-rules lists them)"},
    {Category::TextWrite, "text-write", "a write into a text the host handed out, or past its end"},
    {Category::Leak, "leak", "heap taken and not given back: the heap in use grew over every stretch of activations"},
    {Category::Result, "result", "an activation result the host does not define"},
    {Category::NotServed, "not-served",
     "something the module asked for that the simulated host does not serve (no fault: what the run cannot tell)"},
    {Category::Memory, "memory", "an allocation past the case's memory limit was refused (--memory-limit)"},
};

constexpr bool categoryTextsInOrder()
{
    if (std::size(categoryTexts) != categoryCount) return false;
    for (size_t i = 0; i < categoryCount; ++i)
        if (categoryTexts[i].category != static_cast<Category>(i)) return false;
    return true;
}
static_assert(categoryTextsInOrder(), "categoryTexts holds every category once, in the order of Category");

constexpr std::array<std::string_view, categoryCount> categoryNames = [] {
    std::array<std::string_view, categoryCount> names{};
    for (size_t i = 0; i < categoryCount; ++i) names[i] = categoryTexts[i].name;
    return names;
}();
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

// The findings of a run grouped by what they are: the same fault met by
// many cases is one finding, with the number of cases and the first of them.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/validate/finding.h"

namespace cli {

// Where a finding happened, to tell one fault from another: the faulting
// place of a crash or text-write (its signal and module offset, without
// the addresses that change from case to case), the call of a breach or
// result, the detail of a hang; empty for a leak.
std::string findingPlace(const Finding &finding);

// The cases of one command that met a finding.
struct CommandCases {
    uint64_t cases = 0;
    std::set<uint64_t> seeds;  // the lowest of them, listedSeeds at most
    Finding first;             // the finding of the lowest seed
};

// Findings of one signature: category, rule and place.
struct FindingGroup {
    Category category = Category::Crash;
    std::string rule;
    std::string place;
    uint64_t cases = 0;
    std::map<size_t, CommandCases> commands;  // by the command's place in the run's order, never empty

    // The group's first case: of the first command, the lowest seed.
    const Finding &first() const { return commands.begin()->second.first; }
};

// The seeds each group keeps of each command.
constexpr size_t listedSeeds = 100;

class FindingGroups {
public:
    // The findings of one case, of the command at that place in the run's
    // order: a case counts once in each group it meets, however many of its
    // findings fall in that group (the first of them stands for the case).
    void addCase(size_t command, const std::vector<Finding> &findings);
    // The groups, by their first cases in the run's order.
    std::vector<const FindingGroup *> ordered() const;
    size_t size() const { return groups_.size(); }
    bool empty() const { return groups_.empty(); }

private:
    struct Key {
        Category category;
        std::string rule, place;
        auto operator<=>(const Key &) const = default;
    };
    std::map<Key, FindingGroup> groups_;

    void add(const Key &key, const Finding &finding, size_t command);
};

}  // namespace cli

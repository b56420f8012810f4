/*
 * Sorts the findings of many cases into groups by category, rule and place, so that one fault met
 * many times counts as one. addCase makes a key of each finding, with findingPlace cutting the
 * detail down to what stays the same between cases, and passes each key new to that case on to
 * add. ordered returns pointers into the map, which adding further cases does not move.
 */
#include "cli/validate/finding_groups.h"

#include <algorithm>
#include <regex>

namespace cli {

namespace {

// A crash's detail without what changes from one case to the next: the
// address touched, and an instruction's address outside the module (the
// libraries' load addresses vary), which becomes "outside the module".
std::string faultPlace(const std::string &detail)
{
    // "SIGSEGV at 0x7f12 (outside the module), address 0x10" becomes "SIGSEGV outside the module".
    static const std::regex address(", address 0x[0-9a-f]+");
    static const std::regex outside(" at 0x[0-9a-f]+ \\(outside the module\\)");
    return std::regex_replace(std::regex_replace(detail, address, ""), outside, " outside the module");
}

}  // namespace

std::string findingPlace(const Finding &finding)
{
    switch (finding.category) {
    case Category::Breach:
    case Category::Result:
    // "module+0x1a2: a write into ..." gives "module+0x1a2"; a detail without ": " is its own
    // place, since find then returns npos.
    case Category::NotServed: return finding.detail.substr(0, finding.detail.find(": "));
    case Category::Leak:
    case Category::Memory: return "";
    case Category::Hang: return finding.detail;
    case Category::Crash:
    case Category::TextWrite:
    case Category::Count_: break;
    }
    return faultPlace(finding.detail);
}

void FindingGroups::addCase(size_t command, const std::vector<Finding> &findings)
{
    std::set<Key> met;
    for (const Finding &finding : findings) {
        Key key{finding.category, finding.rule, findingPlace(finding)};
        if (met.insert(key).second) add(key, finding, command);
    }
}

void FindingGroups::add(const Key &key, const Finding &finding, size_t command)
{
    auto [at, added] = groups_.try_emplace(key);
    FindingGroup &group = at->second;
    if (added) {
        group.category = key.category;
        group.rule = key.rule;
        group.place = key.place;
    }
    ++group.cases;
    CommandCases &cases = group.commands[command];
    if (cases.cases == 0 || finding.seed < cases.first.seed) cases.first = finding;
    ++cases.cases;
    cases.seeds.insert(finding.seed);
    // Dropping the highest seed leaves the lowest listedSeeds whatever order the cases arrive in;
    // cases still counts them all.
    if (cases.seeds.size() > listedSeeds) cases.seeds.erase(std::prev(cases.seeds.end()));
}

std::vector<const FindingGroup *> FindingGroups::ordered() const
{
    std::vector<const FindingGroup *> groups;
    for (const auto &[key, group] : groups_) groups.push_back(&group);
    std::stable_sort(groups.begin(), groups.end(), [](const FindingGroup *a, const FindingGroup *b) {
        size_t commandA = a->commands.begin()->first, commandB = b->commands.begin()->first;
        if (commandA != commandB) return commandA < commandB;
        if (a->first().seed != b->first().seed) return a->first().seed < b->first().seed;
        return a->category < b->category;
    });
    return groups;
}

}  // namespace cli

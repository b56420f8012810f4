// The name a mistyped word most likely meant: the nearest of the names it
// could be, for the one-line answers to a misspelt subcommand, option or
// module command.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Edits from a to b: inserting, deleting or replacing one character, or
// swapping two neighbours.
size_t editDistance(std::string_view a, std::string_view b);

// The name nearest to word: the same but for case, or else the one fewest
// edits away when that is at most two (a third of a short word), or else
// the only name that word begins. Nothing when none is near, or two are
// nearest alike.
std::optional<std::string> nearestName(std::string_view word, const std::vector<std::string> &names);

}  // namespace cli

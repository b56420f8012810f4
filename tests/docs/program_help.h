// The help of the built wextools program, as the docs' tests read it: its
// subcommands and the options each one's help lists.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace docs {

// The subcommands wextools --help lists under "Subcommands:", in its order.
std::vector<std::string> subcommands();

// The help of wextools (no subcommand) or of one subcommand.
std::string helpOf(const std::string &subcommand);

// The long options a help lists, "--json" of "  --json   print ...", but
// --help, which every subcommand has.
std::set<std::string> optionsOf(const std::string &help);

}  // namespace docs

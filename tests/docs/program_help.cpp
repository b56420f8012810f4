/*
 * Runs the program through clitest::runCli and picks names out of its help by their layout;
 * subcommands() reads the text of helpOf("").
 */
#include "tests/docs/program_help.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "tests/cli/cli_process.h"

namespace docs {

std::string helpOf(const std::string &subcommand)
{
    clitest::Outcome outcome = clitest::runCli(subcommand.empty() ? std::vector<std::string>{"--help"}
                                                                  : std::vector<std::string>{subcommand, "--help"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return outcome.out;
}

std::vector<std::string> subcommands()
{
    std::vector<std::string> names;
    std::istringstream in(helpOf(""));
    std::string line;
    // Without that heading this reads to the end, and the list comes back empty.
    while (std::getline(in, line) && line != "Subcommands:") {}
    const std::regex entry(R"(  ([a-z]+)  +.*)");
    std::smatch m;
    while (std::getline(in, line) && std::regex_match(line, m, entry)) names.push_back(m[1]);
    return names;
}

std::set<std::string> optionsOf(const std::string &help)
{
    std::set<std::string> options;
    // Matches only at a line's start after two blanks, so an option mentioned within a description
    // is left out; "  -o,--out FILE" gives "--out".
    const std::regex entry(R"((?:^|\n)  (?:-[a-zA-Z],)?(--[a-z][a-z0-9-]*))");
    for (auto m = std::sregex_iterator(help.begin(), help.end(), entry); m != std::sregex_iterator(); ++m)
        if ((*m)[1] != "--help") options.insert((*m)[1]);
    return options;
}

}  // namespace docs

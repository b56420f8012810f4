// The options are told once, in the program's help, and the docs follow it:
// the reference and the page of validate name every option that a
// subcommand's help lists, and no page names an option the program lacks.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "tests/docs/doc_pages.h"
#include "tests/docs/program_help.h"

namespace {

// The options a page names as code: `--json`, `--limit KIND=N`.
std::set<std::string> optionsNamedIn(const std::string &text)
{
    std::set<std::string> options;
    const std::regex named(R"(`(--[a-z][a-z0-9-]*))");
    for (auto m = std::sregex_iterator(text.begin(), text.end(), named); m != std::sregex_iterator(); ++m)
        options.insert((*m)[1]);
    return options;
}

TEST(Help, ReferenceNamesEveryOptionOfEverySubcommand)
{
    const std::vector<std::string> names = docs::subcommands();
    ASSERT_GE(names.size(), 6u) << "no subcommands in wextools --help";
    const std::set<std::string> named =
        optionsNamedIn(docs::readSource("docs/reference.md") + docs::readSource("docs/validate.md"));
    for (const std::string &name : names) {
        for (const std::string &option : docs::optionsOf(docs::helpOf(name)))
            EXPECT_TRUE(named.count(option)) << "wextools " << name << " " << option << " is in no doc";
    }
}

// The pages about the program; those about building and measuring it name
// the options of other tools (cmake's, the benchmarks').
TEST(Help, DocsNameOnlyOptionsTheProgramHas)
{
    std::set<std::string> known = docs::optionsOf(docs::helpOf(""));
    known.insert("--help");
    for (const std::string &name : docs::subcommands()) {
        std::set<std::string> options = docs::optionsOf(docs::helpOf(name));
        known.insert(options.begin(), options.end());
    }
    for (const char *page : {"README.md", "docs/guide.md", "docs/previewer.md", "docs/reference.md",
                             "docs/mesh_files.md", "docs/page.md", "docs/validate.md"}) {
        for (const std::string &option : optionsNamedIn(docs::readSource(page)))
            EXPECT_TRUE(known.count(option)) << page << " names " << option << ", which no subcommand has";
    }
}

}  // namespace

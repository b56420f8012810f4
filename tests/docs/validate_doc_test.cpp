// docs/validate.md keeps up with the rules wextools validate checks: its
// table of the host's rules has a row for each, with the rule's name and
// its one line as sim/rules.h words them, in that order, and no other row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/rules.h"
#include "tests/docs/doc_pages.h"

namespace {

// The rows of the table under that heading row, each without its line end.
std::vector<std::string> tableRows(const std::string &text, const std::string &heading)
{
    std::vector<std::string> rows;
    size_t at = text.find(heading + "\n|---|---|\n");
    if (at == std::string::npos) return rows;
    at = text.find('\n', text.find('\n', at) + 1) + 1;
    while (at < text.size() && text[at] == '|') {
        size_t end = text.find('\n', at);
        rows.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return rows;
}

TEST(ValidateDoc, ListsTheHostsRulesAsTheHostWordsThem)
{
    std::vector<std::string> expected;
    for (const sim::RuleText &rule : sim::ruleTexts)
        if (sim::isHostRule(rule.rule))
            expected.push_back("| `" + std::string(rule.name) + "` | " + std::string(rule.line) + " |");
    std::string doc = docs::readSource("docs/validate.md");
    EXPECT_EQ(tableRows(doc, "| rule | what breaks it |"), expected);
}

}  // namespace

// The reports of wextools validate from results made here: the findings
// grouped by category, rule and place with their cases, the counts of the
// JSON and JUnit reports, and the line that reruns a case.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/validate/validate_report.h"

namespace {

using cli::CaseOutcome;
using cli::Category;
using cli::Finding;
using cli::ValidateResult;

// The command stays unset, and addCase below overwrites both it and the seed, so tests here give
// just the category, the rule and the detail.
Finding finding(Category category, const std::string &rule, const std::string &detail, uint64_t seed = 0)
{
    Finding f;
    f.category = category;
    f.rule = rule;
    f.detail = detail;
    f.seed = seed;
    return f;
}

// A result of the commands named, each run on seeds 1 to seeds.
ValidateResult resultOf(const std::vector<std::string> &commands, uint64_t seeds)
{
    ValidateResult result;
    result.module = "/m/fault.so";
    result.program = "/bin/wextools";
    result.firstSeed = 1;
    result.seeds = seeds;
    // The position of a name in the list is the index addCase takes. No case is recorded here: a
    // test adds its own, and may add fewer than seeds.
    for (const std::string &name : commands) result.commands.push_back({name, 0, {}});
    return result;
}

// The case of seed of the command at command, finding what is given.
void addCase(ValidateResult &result, size_t command, uint64_t seed, std::vector<Finding> findings)
{
    // The index must be one of result.commands, as nothing checks it. Name and seed are stamped on
    // every finding before the list is moved into the outcome. An empty list records a case that
    // found nothing.
    CaseOutcome outcome;
    for (Finding &f : findings) {
        f.command = result.commands[command].name;
        f.seed = seed;
    }
    outcome.findings = std::move(findings);
    result.addCase(command, outcome);
}

TEST(ValidateReport, FindingsOfOneCategoryRuleAndPlaceAreOneWithTheirCases)
{
    // Thirty seeds are announced, but just 7 to 11 are added for First and 1 to 22 for Second, so
    // the numbers expected below are those of the cases added.
    ValidateResult result = resultOf({"First", "Second"}, 30);
    // Twenty crashes at one place, touching other addresses, arriving out of order.
    for (uint64_t seed = 20; seed >= 1; --seed)
        addCase(result, 1, seed,
                {finding(Category::Crash, "", "SIGSEGV at module+0x1139, address 0x" + std::to_string(seed * 16))});
    // The same place, met by the first command too, and another place.
    addCase(result, 0, 7, {finding(Category::Crash, "", "SIGSEGV at module+0x1139, address 0x0")});
    // Another offset in the module is another place, so this case must not join the group of
    // 0x1139.
    addCase(result, 0, 8, {finding(Category::Crash, "", "SIGSEGV at module+0x2000, address 0x0")});
    // Outside the module the instruction's address changes from case to case.
    addCase(result, 0, 9, {finding(Category::Crash, "", "SIGBUS at 0x7f0012345678 (outside the module), address 0x8")});
    // Instruction and data address both differ from those of seed 9, yet the two cases must come
    // out as one place, "SIGBUS outside the module".
    addCase(result, 0, 10,
            {finding(Category::Crash, "", "SIGBUS at 0x7f00aaaa0000 (outside the module), address 0x9")});
    // One rule broken by two calls, and twice by one call in one case.
    addCase(result, 0, 11,
            {finding(Category::Breach, "session-use", "selectPolygon: edit session used after finishEdit"),
             finding(Category::Breach, "session-use", "selectPolygon: not an edit session of this activation"),
             finding(Category::Breach, "session-use", "countPoints: edit session used after finishEdit")});
    // Leaks of different sizes.
    addCase(result, 1, 21, {finding(Category::Leak, "", "heap still growing: 100 bytes")});
    // A leak has no place, so the differing byte counts must not split seeds 21 and 22 into two
    // findings.
    addCase(result, 1, 22, {finding(Category::Leak, "", "heap still growing: 200 bytes")});

    // Parsing the text back lets the checks compare values, whatever the layout of the JSON.
    nlohmann::json report = nlohmann::json::parse(cli::validateJson(result));
    // A null place stands for a JSON null, and cases is the sum over the commands listed.
    struct Group {
        const char *category, *place, *firstCase;
        uint64_t cases;
        std::vector<std::pair<std::string, uint64_t>> commands;
    };
    // Crashes come before breaches and leaks. The first case goes by command before seed: First:7
    // leads although Second met the same place at seed 1, and 1 + 20 cases make 21. Of the
    // breaches in First:11, countPoints is listed ahead of selectPolygon though it was found last,
    // and selectPolygon counts one case for its two findings.
    const Group expected[] = {
        {"crash", "SIGSEGV at module+0x1139", "First:7", 21, {{"First", 1}, {"Second", 20}}},
        {"crash", "SIGSEGV at module+0x2000", "First:8", 1, {{"First", 1}}},
        {"crash", "SIGBUS outside the module", "First:9", 2, {{"First", 2}}},
        {"breach", "countPoints", "First:11", 1, {{"First", 1}}},
        {"breach", "selectPolygon", "First:11", 1, {{"First", 1}}},
        {"leak", nullptr, "Second:21", 2, {{"Second", 2}}},
    };
    // The loop pairs groups with expectations by index, so a wrong number of groups has to end the
    // test here.
    ASSERT_EQ(report["findings"].size(), std::size(expected)) << report.dump(2);
    for (size_t i = 0; i < std::size(expected); ++i) {
        const nlohmann::json &group = report["findings"][i];
        SCOPED_TRACE(group.dump());
        EXPECT_EQ(group["category"], expected[i].category);
        if (expected[i].place)
            EXPECT_EQ(group["place"], expected[i].place);
        else
            EXPECT_TRUE(group["place"].is_null());
        EXPECT_EQ(group["first_case"], expected[i].firstCase);
        EXPECT_EQ(group["cases"], expected[i].cases);
        ASSERT_EQ(group["commands"].size(), expected[i].commands.size());
        for (size_t c = 0; c < expected[i].commands.size(); ++c) {
            // Commands keep the order of the result, not that of their counts: First with 1 case
            // stands before Second with 20.
            EXPECT_EQ(group["commands"][c]["name"], expected[i].commands[c].first);
            EXPECT_EQ(group["commands"][c]["cases"], expected[i].commands[c].second);
        }
    }
    // The seeds of each command in order, the detail and the line of the first.
    EXPECT_EQ(report["findings"][0]["commands"][1]["seeds"].size(), 20u);
    // Second's seeds were added from 20 down to 1, so finding 1 here and 20 at the end shows that
    // they were sorted.
    EXPECT_EQ(report["findings"][0]["commands"][1]["seeds"][0], 1);
    EXPECT_EQ(report["findings"][0]["commands"][1]["seeds"][19], 20);
    // The place drops the data address, but the detail keeps it: 0x0 is that of First:7, not of a
    // case of Second added earlier.
    EXPECT_EQ(report["findings"][0]["detail"], "SIGSEGV at module+0x1139, address 0x0");
    EXPECT_EQ(report["findings"][0]["reproduce"], "/bin/wextools validate /m/fault.so --reproduce First:7");
    // Two details of case 11 fall into this group, and the one found first is told.
    EXPECT_EQ(report["findings"][4]["detail"], "selectPolygon: edit session used after finishEdit");
    // The table counts the cases with a finding of each category.
    EXPECT_EQ(report["commands"][0]["cases_with_findings"]["crash"], 4);
    // Case 11 holds three breaches in two groups and still counts once, since cases are counted
    // here and not findings.
    EXPECT_EQ(report["commands"][0]["cases_with_findings"]["breach"], 1);
    EXPECT_EQ(report["commands"][1]["cases_with_findings"]["crash"], 20);
    EXPECT_EQ(report["commands"][1]["cases_with_findings"]["leak"], 2);
}

TEST(ValidateReport, JsonCountsTheCasesOfEveryCommand)
{
    ValidateResult result = resultOf({"First", "Second"}, 3);
    // With three seeds from 5 on, the cases are 5, 6 and 7 of each command, 2 * 3 = 6 in all.
    result.firstSeed = 5;
    for (size_t command = 0; command < 2; ++command)
        for (uint64_t seed = 5; seed < 8; ++seed) addCase(result, command, seed, {});
    nlohmann::json report = nlohmann::json::parse(cli::validateJson(result));
    EXPECT_EQ(report["format_version"], 2);
    EXPECT_EQ(report["first_seed"], 5);
    EXPECT_EQ(report["seeds"], 3);
    EXPECT_EQ(report["cases"], 6);
    EXPECT_EQ(report["commands"][1]["cases"], 3);
    // With nothing found the key still holds an empty array, not null.
    EXPECT_EQ(report["findings"], nlohmann::json::array());
}

TEST(ValidateReport, JunitFailsATestCasePerCommandAndCategoryFound)
{
    // The angle brackets in the name test two things at once: the escaping in XML and the quoting
    // in the rerun line.
    ValidateResult result = resultOf({"Fault<1>", "Clean"}, 6);
    for (uint64_t seed = 1; seed <= 4; ++seed)
        addCase(result, 0, seed, {finding(Category::Crash, "", "SIGSEGV at module+0x10, address 0x0")});
    for (uint64_t seed = 5; seed <= 6; ++seed)
        addCase(result, 0, seed, {finding(Category::Breach, "argument", "createPanel: title \"<b>\" & more")});
    for (uint64_t seed = 1; seed <= 6; ++seed) addCase(result, 1, seed, {});
    std::string xml = cli::validateJunit(result);
    // Each command has a test case for each of eight categories, so two commands give 16. Failures
    // count categories with findings, not cases: crash and breach of the first command make 2.
    EXPECT_NE(xml.find("<testsuites name=\"wextools validate\" tests=\"16\" failures=\"2\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("<testsuite name=\"Fault&lt;1&gt;\" tests=\"8\" failures=\"2\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<testsuite name=\"Clean\" tests=\"8\" failures=\"0\">"), std::string::npos) << xml;
    // The message sets the 4 crashing seeds against the 6 run. The rerun argument is quoted for
    // the shell first and then escaped for XML, so the quotes surround the escaped name.
    EXPECT_NE(xml.find("<testcase classname=\"Fault&lt;1&gt;\" name=\"crash\">\n      <failure message=\"4 of 6 "
                       "cases\">crash: SIGSEGV at module+0x10: 4 case(s), the first Fault&lt;1&gt;:1: SIGSEGV at "
                       "module+0x10, address 0x0\n  /bin/wextools validate /m/fault.so --reproduce "
                       "'Fault&lt;1&gt;:1'\n</failure>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("createPanel: title &quot;&lt;b&gt;&quot; &amp; more"), std::string::npos) << xml;
    // The detail's markup must not appear raw anywhere in the file, or it would be read as an
    // element.
    EXPECT_EQ(xml.find("<b>"), std::string::npos) << xml;
}

TEST(ValidateReport, RulesLeftOutAreNeitherToldNorCounted)
{
    ValidateResult result = resultOf({"Fault"}, 1);
    // The one case breaks a skipped rule and a kept one, so it must still be reported, through
    // panel-life alone.
    result.skippedRules = {"session-use"};
    addCase(result, 0, 1,
            {finding(Category::Breach, "session-use", "selectPolygon: edit session used after finishEdit"),
             finding(Category::Breach, "panel-life", "activation: panel not destroyed")});
    nlohmann::json report = nlohmann::json::parse(cli::validateJson(result));
    ASSERT_EQ(report["findings"].size(), 1u);
    EXPECT_EQ(report["findings"][0]["rule"], "panel-life");
    EXPECT_EQ(report["skipped_rules"], nlohmann::json::array({"session-use"}));
    EXPECT_EQ(report["commands"][0]["cases_with_findings"]["breach"], 1);
    std::ostringstream text;
    cli::writeTextSummary(text, result);
    // The newlines on both sides make this match a whole line, with no other rule on it.
    EXPECT_NE(text.str().find("\nrules left out (--skip-rule): session-use\n"), std::string::npos) << text.str();
}

TEST(ValidateReport, TheRerunLineQuotesWhatTheShellWouldTakeApart)
{
    struct Quoting {
        const char *program, *module, *command;
        const char *line;
    };
    // Plain words stay bare, and a blank or a dollar sign brings single quotes. An apostrophe
    // closes the quotes, is escaped and opens them again. A control character or a byte that is
    // not UTF-8 needs the $'...' form with hex escapes, while the valid UTF-8 of the fourth
    // command stays as it is.
    const Quoting quotings[] = {
        {"wextools", "build/m.so", "Fault", "wextools validate build/m.so --reproduce Fault:3"},
        {"/opt/my tools/wextools", "it's.so", "A B",
         "'/opt/my tools/wextools' validate 'it'\\''s.so' --reproduce 'A B:3'"},
        {"wextools", "m\x1b[2J.so", "Caf\xc3\xa9", "wextools validate $'m\\x1B[2J.so' --reproduce 'Caf\xc3\xa9:3'"},
        {"wextools", "bad\xff.so", "$HOME", "wextools validate $'bad\\xFF.so' --reproduce '$HOME:3'"},
    };
    for (const Quoting &q : quotings) {
        // No commands or cases are filled in, as the line needs just the two paths and the
        // finding's command and seed. These are joined before quoting, which gives 'A B:3' and not
        // 'A B':3.
        ValidateResult result;
        result.program = q.program;
        result.module = q.module;
        Finding f;
        f.command = q.command;
        f.seed = 3;
        EXPECT_EQ(cli::reproduceLine(result, f), q.line);
    }
}

}  // namespace

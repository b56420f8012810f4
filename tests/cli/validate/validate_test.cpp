// wextools validate on modules with one fault each: every fault is found in
// its category, by every case that reaches it, and nothing else is; our own
// module gives no finding over a thousand seeds per command.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/cli/cli_process.h"

namespace {

using clitest::runCli;

std::string faultModule(const std::string &name)
{
    return std::string(WEXTOOLS_FAULT_MODULES_DIR) + "/fault_" + name + ".so";
}

struct FaultCase {
    const char *module;
    const char *category;
    const char *rule;    // the rule broken, for breaches and results; null for none
    const char *detail;  // a part of every finding's detail
};

const FaultCase faults[] = {
    {"crash", "crash", nullptr, "SIGSEGV at module+0x"},
    {"hang", "hang", nullptr, "still running after the time limit"},
    {"leak", "leak", nullptr, "bytes of heap kept by each activation"},
    {"session_left_open", "breach", "session-finished", "activation: edit session not finished"},
    {"select_outside_session", "breach", "session-use", "selectPolygon: edit session used after finishEdit"},
    {"write_past_text", "text-write", nullptr, "write past the end of a host text at module+0x"},
    {"wrong_result", "result", "result", "activation: result 9"},
    {"unserved_member", "breach", "served-member", "EditSession.addPoint: called; no module may call it"},
    {"dialog_left_open", "breach", "panel-life", "activation: panel not destroyed"},
};

class FaultModule : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultModule, IsFoundInItsCategoryAlone)
{
    const FaultCase &fault = GetParam();
    clitest::ScratchDir scratch;
    std::string json = scratch.path("findings.json");
    bool hangs = std::string(fault.category) == "hang";
    clitest::Outcome outcome = runCli({"validate", faultModule(fault.module), "--seeds", hangs ? "3" : "24",
                                       "--timeout-ms", hangs ? "300" : "10000", "--json", json});
    ASSERT_EQ(outcome.status, 3) << outcome.out << outcome.err;
    nlohmann::json report = nlohmann::json::parse(clitest::readFile(json));
    ASSERT_FALSE(report["findings"].empty());
    for (const nlohmann::json &finding : report["findings"]) {
        EXPECT_EQ(finding["command"], "Fault");
        EXPECT_EQ(finding["category"], fault.category) << finding.dump();
        if (fault.rule != nullptr)
            EXPECT_EQ(finding["rule"], fault.rule) << finding.dump();
        else
            EXPECT_TRUE(finding["rule"].is_null()) << finding.dump();
        EXPECT_NE(finding["detail"].get<std::string>().find(fault.detail), std::string::npos) << finding.dump();
        EXPECT_EQ(finding["case"], "Fault:" + std::to_string(finding["seed"].get<uint64_t>()));
    }
    // The summary counts the cases with a finding of the category.
    EXPECT_EQ(report["commands"][0]["casesWithFindings"][fault.category], report["findings"].size());
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultModule, testing::ValuesIn(faults),
                         [](const testing::TestParamInfo<FaultCase> &param) {
                             return std::string(param.param.module);
                         });

TEST(Validate, OurModuleGivesNoFindingOverAThousandSeedsPerCommand)
{
    clitest::Outcome outcome = runCli({"validate", WEXTOOLS_MODULE_PATH, "--seeds", "1000"});
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("9 command(s), 1000 case(s) each (seeds 1 to 1000), 9000 in all"), std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("\n0 finding(s)\n"), std::string::npos) << outcome.out;
}

TEST(Validate, JunitHasATestCasePerCommandAndCategoryFailingWhereFound)
{
    clitest::ScratchDir scratch;
    std::string junit = scratch.path("validate.xml");
    clitest::Outcome outcome = runCli({"validate", faultModule("crash"), "--seeds", "4", "--junit", junit});
    ASSERT_EQ(outcome.status, 3) << outcome.err;
    std::string xml = clitest::readFile(junit);
    EXPECT_NE(xml.find("<testsuite name=\"Fault\" tests=\"6\" failures=\"1\">"), std::string::npos) << xml;
    EXPECT_NE(
        xml.find("<testcase classname=\"Fault\" name=\"crash\">\n      <failure message=\"4 of 4 cases\">Fault:1 "),
        std::string::npos)
        << xml;
    for (const char *clean : {"hang", "breach", "text-write", "leak", "result"})
        EXPECT_NE(xml.find("<testcase classname=\"Fault\" name=\"" + std::string(clean) + "\"/>"), std::string::npos)
            << clean;
}

TEST(Validate, GlobalsTheHostDoesNotServeAreListed)
{
    clitest::Outcome outcome = runCli({"validate", faultModule("wrong_result"), "--seeds", "5"});
    EXPECT_EQ(outcome.status, 3);
    EXPECT_NE(outcome.out.find("Globals asked for that the host does not serve (answered with nothing):\n"
                               "  \"No Such Global\" in 5 case(s)\n"),
              std::string::npos)
        << outcome.out;
}

TEST(Validate, ReproduceRerunsOneCaseInProcessWithItsTrace)
{
    clitest::Outcome outcome = runCli({"validate", faultModule("session_left_open"), "--reproduce", "Fault:7"});
    EXPECT_EQ(outcome.status, 3) << outcome.err;
    EXPECT_EQ(outcome.out.rfind("case Fault:7: seed 7: ", 0), 0u) << outcome.out;
    EXPECT_NE(outcome.out.find("activation 1:\n  beginEdit\n  breach: activation: edit session not finished\n"),
              std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("finding: breach [session-finished]  activation: edit session not finished\n"),
              std::string::npos)
        << outcome.out;
}

TEST(Validate, WhatIsNoModuleOrNoCommandOfItIsRefusedWithStatusTwo)
{
    clitest::ScratchDir scratch;
    std::string notAModule = scratch.write("notes.so", "not a library\n");
    struct Refusal {
        std::vector<std::string> args;
        const char *said;
    };
    const Refusal refusals[] = {
        {{"validate", notAModule}, "not a shared library"},
        {{"validate", faultModule("crash"), "--commands", "Nope"}, "the module has no command \"Nope\" (it has Fault)"},
        {{"validate", faultModule("crash"), "--reproduce", "Fault"}, "\"Fault\" is no case (COMMAND:SEED"},
        {{"validate", faultModule("crash"), "--seeds", "0"}, "--seeds: 1 at the least"},
    };
    for (const Refusal &refusal : refusals) {
        clitest::Outcome outcome = runCli(refusal.args);
        EXPECT_EQ(outcome.status, 2) << refusal.said;
        EXPECT_NE(outcome.err.find(refusal.said), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
}

}  // namespace

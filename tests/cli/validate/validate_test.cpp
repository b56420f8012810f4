// wextools validate on modules with one fault each, built for Linux and for
// Windows (the Windows files checked under Wine): every fault is found in
// its category, by every case that reaches it, and nothing else is. (Our
// own module over many seeds is a long run, in long_runs_test.cpp.)
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/cli/cli_process.h"
#include "tests/cli/validate/validate_support.h"

namespace {

using clitest::runCli;
using validatetest::faultModule;
using validatetest::System;
using validatetest::validate;
using validatetest::windowsBuild;
using validatetest::withoutWindows;

struct FaultCase {
    const char *module;
    const char *category;
    const char *rule;           // the rule broken, for breaches and results; null for none
    const char *detail;         // a part of every finding's detail
    const char *windowsDetail;  // the same on Windows, where it differs; null where it does not
};

const FaultCase faults[] = {
    {"crash", "crash", nullptr, "SIGSEGV at module+0x", "EXCEPTION_ACCESS_VIOLATION at module+0x"},
    {"hang", "hang", nullptr, "still running after the time limit", nullptr},
    {"leak", "leak", nullptr, "heap still growing after 48 activations", nullptr},
    {"leak_every_other", "leak", nullptr, "heap still growing after 48 activations", nullptr},
    {"leak_every_tenth", "leak", nullptr, "heap still growing after 48 activations", nullptr},
    {"leak_growing_vector", "leak", nullptr, "in no more blocks than after the first 2", nullptr},
    {"leak_small", "leak", nullptr, "in 5 more blocks than after the first 2", nullptr},
    {"session_left_open", "breach", "session-finished", "activation: edit session not finished", nullptr},
    {"select_outside_session", "breach", "session-use", "selectPolygon: edit session used after finishEdit", nullptr},
    {"write_past_text", "text-write", nullptr, "write past the end of a host text at module+0x", nullptr},
    {"read_past_text", "crash", nullptr, "SIGSEGV, a read past the end of a host text at module+0x",
     "EXCEPTION_ACCESS_VIOLATION, a read past the end of a host text at module+0x"},
    {"wrong_result", "result", "result", "activation: result 9", nullptr},
    {"not_served", "not-served", nullptr,
     "EditSession.initialiseUV: not served by the simulated host, which keeps no texture coordinates", nullptr},
    {"dialog_left_open", "breach", "panel-life", "activation: panel not destroyed", nullptr},
    {"other_thread", "breach", "host-thread", "countPolygons: called from another thread than the activation's",
     nullptr},
    {"write_layer_number", "breach", "record-write", ": a write into the host's EditSession at offset 8", nullptr},
    {"write_point_flags", "breach", "record-write", ": a write into the host's PointInfo at offset 20", nullptr},
    {"outside_scope", "breach", "element-scope", "selectPolygon: an element of layer ", nullptr},
    {"edges_on_old_host", "breach", "release-member",
     ": a read of the host's EditSession at offset 280, past what the host's release has of it", nullptr},
    {"newer_field", "breach", "release-member",
     ": a read of the host's PointInfo at offset 56, past what the host's release has of it", nullptr},
    {"stale_session", "breach", "stale-record",
     "EditSession.countPolygons: called through the record of an earlier activation", nullptr},
    {"edit_without_modify", "breach", "edit-mode",
     "addPoint: a geometry edit in a session opened without the modify option", nullptr},
};

class FaultModule : public testing::TestWithParam<std::tuple<System, FaultCase>> {};

TEST_P(FaultModule, IsFoundInItsCategoryAlone)
{
    const auto &[system, fault] = GetParam();
    if (system == System::Windows && !withoutWindows().empty()) GTEST_SKIP() << withoutWindows();
    clitest::ScratchDir scratch;
    std::string json = scratch.path("findings.json");
    bool hangs = std::string(fault.category) == "hang";
    // A case's process under Wine takes a tenth of a second and more to start.
    std::string limit = !hangs ? "10000" : system == System::Windows ? "2000" : "300";
    clitest::Outcome outcome = validate(
        {faultModule(system, fault.module), "--seeds", hangs ? "3" : "24", "--timeout-ms", limit, "--json", json});
    ASSERT_EQ(outcome.status, 3) << outcome.out << outcome.err;
    const char *detail =
        system == System::Windows && fault.windowsDetail != nullptr ? fault.windowsDetail : fault.detail;
    // Every case that meets the fault meets it at one place: one finding.
    nlohmann::json report = nlohmann::json::parse(clitest::readFile(json));
    ASSERT_EQ(report["findings"].size(), 1u) << report.dump(2);
    const nlohmann::json &finding = report["findings"][0];
    EXPECT_EQ(finding["category"], fault.category) << finding.dump();
    if (fault.rule != nullptr)
        EXPECT_EQ(finding["rule"], fault.rule) << finding.dump();
    else
        EXPECT_TRUE(finding["rule"].is_null()) << finding.dump();
    EXPECT_NE(finding["detail"].get<std::string>().find(detail), std::string::npos) << finding.dump();
    ASSERT_EQ(finding["commands"].size(), 1u);
    EXPECT_EQ(finding["commands"][0]["name"], "Fault");
    EXPECT_EQ(finding["first_case"], "Fault:" + std::to_string(finding["commands"][0]["seeds"][0].get<uint64_t>()));
    // The summary counts the cases with a finding of the category.
    EXPECT_EQ(report["commands"][0]["cases_with_findings"][fault.category], finding["cases"]);
}

// Each case starts from the same heap, whatever ran before it: a second run
// finds the same, and --reproduce of each case a run reported finds its
// finding again, word for word (the first case's detail is the finding's).
TEST_P(FaultModule, EveryFindingIsFoundAgainByItsCase)
{
    const auto &[system, fault] = GetParam();
    if (system == System::Windows && !withoutWindows().empty()) GTEST_SKIP() << withoutWindows();
    clitest::ScratchDir scratch;
    bool hangs = std::string(fault.category) == "hang";
    std::string limit = !hangs ? "10000" : system == System::Windows ? "2000" : "300";
    std::vector<std::string> args = {
        faultModule(system, fault.module), "--seeds", hangs ? "3" : "24", "--timeout-ms", limit, "--json"};
    nlohmann::json runs[2];
    for (nlohmann::json &run : runs) {
        std::string json = scratch.path("findings" + std::to_string(&run - runs) + ".json");
        std::vector<std::string> words = args;
        words.push_back(json);
        ASSERT_EQ(validate(words).status, 3);
        run = nlohmann::json::parse(clitest::readFile(json))["findings"];
    }
    EXPECT_EQ(runs[0], runs[1]);
    for (const nlohmann::json &finding : runs[0]) {
        std::string rule = finding["rule"].is_null() ? "" : " [" + finding["rule"].get<std::string>() + "]";
        std::string line = "finding: " + finding["category"].get<std::string>() + rule + "  ";
        // Under Wine, where a case costs a process of Wine's, the first case of each.
        std::vector<uint64_t> seeds = finding["commands"][0]["seeds"];
        if (system == System::Windows) seeds.resize(1);
        for (uint64_t seed : seeds) {
            std::string name = "Fault:" + std::to_string(seed);
            clitest::Outcome again =
                validate({faultModule(system, fault.module), "--timeout-ms", limit, "--reproduce", name});
            EXPECT_EQ(again.status, 3) << again.out << again.err;
            std::string said = line + (name == finding["first_case"] ? finding["detail"].get<std::string>() : "");
            EXPECT_NE(again.out.find(said), std::string::npos) << said << again.out;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultModule,
                         testing::Combine(testing::Values(System::Linux, System::Windows), testing::ValuesIn(faults)),
                         [](const testing::TestParamInfo<std::tuple<System, FaultCase>> &param) {
                             return std::string(std::get<0>(param.param) == System::Linux ? "linux_" : "windows_") +
                                    std::get<1>(param.param).module;
                         });

// Modules written the way third parties write modules of their kinds, some
// that could pass for faulty (validate_support.cpp lists them), give no
// finding on either system, over a few seeds here and over many in the long
// runs.
class SoundModules : public testing::TestWithParam<std::tuple<System, validatetest::SoundModule>> {};

// wextools.exe validates a DLL itself, each case in a process it starts
// (as it would on Windows, with no Wine in between): a sound module gives
// no finding, a faulty one its finding, with the exit statuses of the
// Linux program.
TEST(ValidateInWindowsProgram, FindsWhatTheLinuxProgramFinds)
{
    if (std::string why = withoutWindows(); !why.empty()) GTEST_SKIP() << why;
    struct Row {
        std::string module;
        int status;
        const char *category;  // of the one finding, or nullptr for none
    };
    for (const Row &row : {Row{validatetest::soundModule(System::Windows, "c"), 0, nullptr},
                           Row{faultModule(System::Windows, "crash"), 3, "crash"}}) {
        SCOPED_TRACE(row.module);
        clitest::ScratchDir scratch;
        std::string json = scratch.path("findings.json");
        clitest::Outcome outcome = validate({row.module, "--seeds", "4", "--timeout-ms", "60000", "--json", json}, {},
                                            300, clitest::Program::Windows);
        EXPECT_EQ(outcome.status, row.status) << outcome.out << outcome.err;
        nlohmann::json report = nlohmann::json::parse(clitest::readFile(json), nullptr, false);
        ASSERT_TRUE(report.is_object()) << outcome.err;
        if (row.category == nullptr) {
            EXPECT_TRUE(report["findings"].empty()) << report.dump(2);
        } else {
            ASSERT_EQ(report["findings"].size(), 1u) << report.dump(2);
            EXPECT_EQ(report["findings"][0]["category"], row.category);
        }
    }
}

#ifdef WEXTOOLS_SANITIZED
// A case of a sanitized build costs about six times a release case.
const char *const soundLinuxSeeds = "16";
#else
const char *const soundLinuxSeeds = "48";
#endif

TEST_P(SoundModules, GiveNoFinding)
{
    const auto &[system, sound] = GetParam();
    if (system == System::Windows && !withoutWindows().empty()) GTEST_SKIP() << withoutWindows();
    clitest::ScratchDir scratch;
    std::string json = scratch.path("findings.json");
    // A generous limit per case: the largest cases take seconds on a busy machine, and more under the
    // sanitizer or Wine; a module that hangs is still told.
    clitest::Outcome outcome =
        validate({validatetest::soundModule(system, sound.name), "--seeds",
                  system == System::Linux ? soundLinuxSeeds : "16", "--timeout-ms", "120000", "--json", json});
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    nlohmann::json report = nlohmann::json::parse(clitest::readFile(json));
    EXPECT_TRUE(report["findings"].empty()) << report["findings"].dump(2);
}

INSTANTIATE_TEST_SUITE_P(Sound, SoundModules,
                         testing::Combine(testing::Values(System::Linux, System::Windows),
                                          testing::ValuesIn(validatetest::soundModules)),
                         [](const testing::TestParamInfo<std::tuple<System, validatetest::SoundModule>> &param) {
                             return std::string(std::get<0>(param.param) == System::Linux ? "linux_" : "windows_") +
                                    std::get<1>(param.param).name;
                         });

TEST(Validate, JunitHasATestCasePerCommandAndCategoryFailingWhereFound)
{
    clitest::ScratchDir scratch;
    std::string junit = scratch.path("validate.xml");
    clitest::Outcome outcome =
        runCli({"validate", faultModule(System::Linux, "crash"), "--seeds", "4", "--junit", junit});
    ASSERT_EQ(outcome.status, 3) << outcome.err;
    std::string xml = clitest::readFile(junit);
    EXPECT_NE(xml.find("<testsuite name=\"Fault\" tests=\"8\" failures=\"1\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<testcase classname=\"Fault\" name=\"crash\">\n      <failure message=\"4 of 4 cases\">crash: "
                       "SIGSEGV at module+0x"),
              std::string::npos)
        << xml;
    for (const char *clean : {"hang", "breach", "text-write", "leak", "result", "not-served", "memory"})
        EXPECT_NE(xml.find("<testcase classname=\"Fault\" name=\"" + std::string(clean) + "\"/>"), std::string::npos)
            << clean;
}

// The line told with a finding, pasted into a shell, reruns its first case:
// the module named by a path with a blank and a quote in it.
TEST(Validate, TheLineOfAFindingRerunsItsFirstCase)
{
    clitest::ScratchDir scratch;
    std::filesystem::create_directories(scratch.path("my modules"));
    std::string module = scratch.path("my modules/it's.so");
    std::filesystem::copy_file(faultModule(System::Linux, "session_left_open"), module);
    std::string json = scratch.path("findings.json");
    clitest::Outcome outcome = runCli({"validate", module, "--seeds", "3", "--seed", "5", "--json", json});
    ASSERT_EQ(outcome.status, 3) << outcome.err;
    std::string line = nlohmann::json::parse(clitest::readFile(json))["findings"][0]["reproduce"];
    EXPECT_NE(outcome.out.find("\n  " + line + "\n"), std::string::npos) << outcome.out;
    EXPECT_NE(line.find("--reproduce Fault:5"), std::string::npos) << line;
    FILE *shell = popen((line + " 2>&1").c_str(), "r");
    ASSERT_NE(shell, nullptr);
    std::string rerun;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, shell)) > 0;) rerun.append(buffer, got);
    int status = pclose(shell);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << rerun;
    EXPECT_EQ(rerun.rfind("case Fault:5: seed 5: ", 0), 0u) << rerun;
    EXPECT_NE(rerun.find("finding: breach [session-finished]  activation: edit session not finished\n"),
              std::string::npos)
        << rerun;
}

// Every number is decimal, and checked against its bounds before a case
// is made: a count of seeds below one is refused, not taken for 2^64 - 5.
TEST(Validate, NumbersAreDecimalAndInRange)
{
    const std::string module = faultModule(System::Linux, "start_hang");
    struct Refusal {
        std::vector<std::string> args;
        const char *said;
    };
    const Refusal refusals[] = {
        {{"--seeds", "-5"}, "--seeds: \"-5\" is out of range (1 to 1000000000)"},
        {{"--seeds", "0"}, "--seeds: \"0\" is out of range (1 to 1000000000)"},
        {{"--seeds", "1000000001"}, "--seeds: \"1000000001\" is out of range (1 to 1000000000)"},
        {{"--seeds", "99999999999999999999"}, "--seeds: \"99999999999999999999\" is out of range (1 to 1000000000)"},
        {{"--seeds", "0x10"}, "--seeds: \"0x10\" is not a whole number"},
        {{"--seed", "0x10"}, "--seed: \"0x10\" is not a whole number"},
        {{"--seed", "-1"}, "--seed: \"-1\" is out of range (0 to 9223372036854775807)"},
        {{"--seed", "1e3"}, "--seed: \"1e3\" is not a whole number"},
        {{"--jobs", "0x2"}, "--jobs: \"0x2\" is not a whole number"},
        {{"--jobs", "4097"}, "--jobs: \"4097\" is out of range (0 to 4096)"},
        {{"--timeout-ms", "0"}, "--timeout-ms: \"0\" is out of range (1 to 3600000)"},
        {{"--timeout-ms", "3600001"}, "--timeout-ms: \"3600001\" is out of range (1 to 3600000)"},
    };
    for (const Refusal &refusal : refusals) {
        std::vector<std::string> args = {"validate", module};
        args.insert(args.end(), refusal.args.begin(), refusal.args.end());
        // The module's start-up never returns: a number let through would show as a load that hangs.
        clitest::Outcome outcome = runCli(args);
        EXPECT_EQ(outcome.status, 2) << refusal.said;
        EXPECT_EQ(outcome.err, "wextools: " + std::string(refusal.said) + "\n");
        EXPECT_EQ(outcome.out, "");
    }
    // A leading zero is one more digit.
    clitest::Outcome outcome =
        runCli({"validate", faultModule(System::Linux, "crash"), "--seed", "010", "--seeds", "02"});
    EXPECT_EQ(outcome.status, 3) << outcome.err;
    EXPECT_NE(outcome.out.find("1 command(s), 2 case(s) each (seeds 10 to 11), 2 in all"), std::string::npos)
        << outcome.out;
}

// --list-rules gives each host rule a line, its name and what breaks it,
// as the help does; --skip-rule leaves the breaches of one out.
TEST(Validate, RulesAreListedAndOneCanBeLeftOut)
{
    clitest::Outcome listed = runCli({"validate", "--list-rules"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("\nsession-use         an operation of an edit session after its finishEdit, or of a "
                              "session not of this activation\n"),
              std::string::npos)
        << listed.out;
    EXPECT_EQ(listed.out.find("expected-call"), std::string::npos) << listed.out;
    clitest::Outcome help = runCli({"help", "validate"});
    EXPECT_NE(help.out.find("\n  session-use         an operation of an edit session after its finishEdit, or\n"
                            "                      of a session not of this activation\n"),
              std::string::npos)
        << help.out;
    EXPECT_NE(help.out.find("\n  text-write          a write into a text the host handed out, or past its end\n"),
              std::string::npos)
        << help.out;

    const std::string module = faultModule(System::Linux, "select_outside_session");
    clitest::Outcome skipped = runCli({"validate", module, "--seeds", "4", "--skip-rule", "session-use"});
    EXPECT_EQ(skipped.status, 0) << skipped.out << skipped.err;
    EXPECT_NE(skipped.out.find("\nrules left out (--skip-rule): session-use\n"), std::string::npos) << skipped.out;
    EXPECT_NE(skipped.out.find("\n0 finding(s)\n"), std::string::npos) << skipped.out;
    clitest::Outcome other = runCli({"validate", module, "--seeds", "4", "--skip-rule", "panel-life"});
    EXPECT_EQ(other.status, 3) << other.out << other.err;
}

// On a terminal, a line of the cases run so far, cleared before the summary.
TEST(Validate, ProgressLineOnATerminal)
{
    clitest::ScratchDir scratch;
    clitest::Outcome outcome = clitest::runOnTerminal(
        {"validate", faultModule(System::Linux, "crash"), "--seeds", "40"}, scratch.path("out.txt"));
    EXPECT_EQ(outcome.status, 3);
    EXPECT_EQ(outcome.err.rfind("\rcases 0 of 40: 0 finding(s)", 0), 0u) << outcome.err;
    EXPECT_TRUE(outcome.err.ends_with("\r\033[K")) << outcome.err;
    EXPECT_NE(outcome.out.find("\n1 finding(s)"), std::string::npos) << outcome.out;
}

TEST(Validate, GlobalsTheHostDoesNotServeAreListed)
{
    clitest::Outcome outcome = runCli({"validate", faultModule(System::Linux, "wrong_result"), "--seeds", "5"});
    EXPECT_EQ(outcome.status, 3);
    EXPECT_NE(outcome.out.find("Globals asked for that the host does not serve (answered with nothing):\n"
                               "  \"No Such Global\" in 5 case(s)\n"),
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
        {{"validate", faultModule(System::Linux, "crash"), "--commands", "Nope"},
         "the module has no command \"Nope\" (it has Fault)"},
        {{"validate", faultModule(System::Linux, "crash"), "--reproduce", "Fault"},
         "\"Fault\" is no case (COMMAND:SEED"},
        {{"validate", faultModule(System::Linux, "start_hang"), "--reproduce", "Fault:1", "--seeds", "3"},
         "--seeds: does nothing with --reproduce, which reruns the one case it names"},
        {{"validate", faultModule(System::Linux, "crash"), "--skip-rule", "sesion-use"},
         "--skip-rule: \"sesion-use\" is not a rule validate checks; did you mean \"session-use\"?"},
        {{"validate", faultModule(System::Linux, "crash"), "--skip-rule", "expected-call"},
         "--skip-rule: \"expected-call\" is not a rule validate checks"},
        {{"validate", faultModule(System::Linux, "crash"), "--commands", "Fault,"},
         "--commands: \"Fault,\" names an empty command"},
        {{"validate", "--seeds", "3"}, "validate: no MODULE given; the form is wextools validate MODULE"},
        {{"validate", faultModule(System::Linux, "crash"), "--list-rules"},
         "--list-rules: lists the host's rules and takes no module or other option"},
        {{"validate", faultModule(System::Linux, "start_hang"), "--timeout-ms", "300"},
         "fault_start_hang.so: loading it did not end within 300 ms"},
    };
    for (const Refusal &refusal : refusals) {
        clitest::Outcome outcome = runCli(refusal.args);
        EXPECT_EQ(outcome.status, 2) << refusal.said;
        EXPECT_NE(outcome.err.find(refusal.said), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
}

// A stand-in for Wine on PATH, writing the records of the validating host
// framed with the run's key, whose case processes end before the case
// began as a process Wine could not run would: the first process of seeds
// 1 to 4 fails so, and seed 3's second too; seed 2's second ends during
// the case, and so does seed 5's first, which is not run again.
TEST(ValidateUnderWine, ACaseWhoseProcessEndedBeforeItBeganRunsOnceMore)
{
    if (!withoutWindows().empty()) GTEST_SKIP() << withoutWindows();
    clitest::ScratchDir scratch;
    std::string wine =
        scratch.write("wine", "#!/bin/bash\n"
                              "key=$(printf %s \"$WEXTOOLS_CHANNEL_KEY\" | sed 's/../\\\\x&/g')\n"
                              "record() { printf \"$key\\\\x$1$2$key\"; }\n"
                              "empty='\\x00\\x00\\x00\\x00'\n"
                              "case \"$3\" in\n"
                              "ready) record 01 \"$empty\"; record 04 \"$empty\" ;;\n"
                              "commands)\n"
                              "  record 01 \"$empty\"; record 02 \"$empty\"\n"
                              "  record 13 '\\x0d\\x00\\x00\\x00\\x05\\x00\\x00\\x00\\x00\\x00\\x00\\x00Fault'\n"
                              "  record 03 \"$empty\"; record 04 \"$empty\" ;;\n"
                              "case)\n"
                              "  if [ \"$6\" = 5 ]; then record 01 \"$empty\"; exit 6; fi\n"
                              "  mark=\"" +
                                  scratch.path("started.") +
                                  "$6\"\n"
                                  "  if [ ! -e \"$mark\" ] || [ \"$6\" = 3 ]; then\n"
                                  "    : > \"$mark\"; echo 'wine: could not start' >&2; exit 1\n"
                                  "  fi\n"
                                  "  record 01 \"$empty\"\n"
                                  "  if [ \"$6\" = 2 ]; then echo 'said on the way'; exit 5; fi\n"
                                  "  record 02 \"$empty\"; record 03 \"$empty\"; record 04 \"$empty\" ;;\n"
                                  "esac\n");
    ASSERT_EQ(chmod(wine.c_str(), 0700), 0);
    std::string json = scratch.path("findings.json");
    clitest::Outcome outcome = validate({faultModule(System::Windows, "crash"), "--seeds", "5", "--json", json},
                                        {"PATH=" + scratch.path("") + ":/usr/bin:/bin"});
    ASSERT_EQ(outcome.status, 3) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("\n4 case(s) run again, their first process having ended before the case began, "
                               "telling no fault:\n"
                               "  4  the process ended with status 1 before the case began (its last words: \"wine: "
                               "could not start\")\n"),
              std::string::npos)
        << outcome.out;
    nlohmann::json report = nlohmann::json::parse(clitest::readFile(json));
    EXPECT_EQ(report["restarted_cases"], 4);
    EXPECT_EQ(report["restarts"][0]["cases"], 4);
    ASSERT_EQ(report["findings"].size(), 3u) << report.dump();
    EXPECT_EQ(report["findings"][0]["first_case"], "Fault:2");
    EXPECT_EQ(report["findings"][0]["detail"],
              "the process ended with status 5 during the case (its last words: \"said on the way\")");
    EXPECT_EQ(report["findings"][1]["first_case"], "Fault:3");
    EXPECT_EQ(report["findings"][1]["detail"],
              "the process ended with status 1 before the case began (its last words: \"wine: could not start\")");
    EXPECT_EQ(report["findings"][2]["first_case"], "Fault:5");
    EXPECT_EQ(report["findings"][2]["detail"], "the process ended with status 6 during the case");
}

// In this process for a Linux module, in the validating host's Windows
// build for a DLL: the same case, trace and findings.
class Reproduce : public testing::TestWithParam<System> {};

TEST_P(Reproduce, RerunsOneCaseWithItsTrace)
{
    if (GetParam() == System::Windows && !withoutWindows().empty()) GTEST_SKIP() << withoutWindows();
    clitest::Outcome outcome = validate({faultModule(GetParam(), "session_left_open"), "--reproduce", "Fault:7"});
    EXPECT_EQ(outcome.status, 3) << outcome.err;
    EXPECT_EQ(outcome.out.rfind("case Fault:7: seed 7: ", 0), 0u) << outcome.out;
    EXPECT_NE(outcome.out.find("activation 1:\n  beginEdit\n  breach: activation: edit session not finished\n"),
              std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("finding: breach [session-finished]  activation: edit session not finished\n"),
              std::string::npos)
        << outcome.out;
}

// A fault that comes and goes with the heap's layout comes in the same
// cases on every run, and --reproduce of each case finds it again: every
// case starts from the same heap, at the same addresses, whatever cases ran
// before it in its process's keeper.
TEST(Validate, AFaultOfTheHeapsLayoutIsInTheSameCasesEveryTime)
{
    clitest::ScratchDir scratch;
    std::vector<uint64_t> crashed[2];
    for (int run = 0; run < 2; ++run) {
        std::string json = scratch.path("findings" + std::to_string(run) + ".json");
        // One job and then four: each case after a different number of others in its keeper.
        clitest::Outcome outcome = validate({faultModule(System::Linux, "heap_layout"), "--seeds", "12", "--jobs",
                                             run == 0 ? "1" : "4", "--json", json});
        ASSERT_NE(outcome.status, 2) << outcome.err;
        nlohmann::json report = nlohmann::json::parse(clitest::readFile(json));
        for (const nlohmann::json &finding : report["findings"])
            for (uint64_t seed : finding["commands"][0]["seeds"]) crashed[run].push_back(seed);
    }
    EXPECT_EQ(crashed[0], crashed[1]);
    EXPECT_FALSE(crashed[0].empty());
#ifndef WEXTOOLS_SANITIZED
    EXPECT_LT(crashed[0].size(), 12u);  // (the sanitizer's allocator puts the block where it crashes in every case)
#endif
    for (uint64_t seed : crashed[0]) {
        clitest::Outcome again =
            validate({faultModule(System::Linux, "heap_layout"), "--reproduce", "Fault:" + std::to_string(seed)});
        EXPECT_EQ(again.status, 3) << seed << again.out;
    }
}

// A breach and a crash after it in one activation: both found, and
// --reproduce shows the calls as they were made, up to the crash, then how
// the case ended.
TEST_P(Reproduce, ShowsTheCallsBeforeACrashAndKeepsTheBreach)
{
    if (GetParam() == System::Windows && !withoutWindows().empty()) GTEST_SKIP() << withoutWindows();
    clitest::ScratchDir scratch;
    std::string json = scratch.path("findings.json");
    ASSERT_EQ(validate({faultModule(GetParam(), "breach_then_crash"), "--seeds", "2", "--json", json}).status, 3);
    nlohmann::json findings = nlohmann::json::parse(clitest::readFile(json))["findings"];
    ASSERT_EQ(findings.size(), 2u) << findings.dump();
    std::set<std::string> categories;
    for (const nlohmann::json &finding : findings) {
        categories.insert(finding["category"].get<std::string>());
        EXPECT_EQ(finding["cases"], 2) << findings.dump();
    }
    EXPECT_EQ(categories, (std::set<std::string>{"breach", "crash"}));

    clitest::Outcome outcome = validate({faultModule(GetParam(), "breach_then_crash"), "--reproduce", "Fault:2"});
    EXPECT_EQ(outcome.status, 3) << outcome.err;
    const char *access = GetParam() == System::Linux ? "SIGSEGV" : "EXCEPTION_ACCESS_VIOLATION";
    EXPECT_NE(outcome.out.find("activation 1:\n  beginEdit\n  finishEdit(0)\n"
                               "  breach: selectPolygon: edit session used after finishEdit\n"
                               "finding: breach [session-use]  selectPolygon: edit session used after finishEdit\n"
                               "finding: crash  " +
                               std::string(access) + " at module+0x"),
              std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("2 finding(s); the case's process ended: "), std::string::npos) << outcome.out;
}

INSTANTIATE_TEST_SUITE_P(Systems, Reproduce, testing::Values(System::Linux, System::Windows),
                         [](const testing::TestParamInfo<System> &param) {
                             return param.param == System::Linux ? "linux" : "windows";
                         });

TEST(ValidateUnderWine, WhatCannotBeRunOrLoadedIsRefusedWithStatusTwo)
{
    if (!withoutWindows().empty()) GTEST_SKIP() << withoutWindows();
    const std::string dll = faultModule(System::Windows, "crash");
    const std::string badSync = windowsBuild() + "/test-bin/badmodule_bad_sync.dll";
    struct Refusal {
        std::vector<std::string> args;
        std::vector<std::string> environment;
        std::string said;
    };
    const Refusal refusals[] = {
        {{dll},
         {"PATH=/nonexistent"},
         dll + " is a Windows DLL: validating it needs Wine, and there is no wine on PATH"},
        {{dll},
         {"WEXTOOLS_WINDOWS_PROGRAM=/nonexistent/wextools.exe"},
         "WEXTOOLS_WINDOWS_PROGRAM names /nonexistent/wextools.exe, which is no file"},
        {{badSync}, {}, badSync + ": descriptor sync value 0x19941204, expected 0x04121994"},
        {{dll, "--commands", "Nope"}, {}, "the module has no command \"Nope\" (it has Fault)"},
        {{faultModule(System::Windows, "start_hang"), "--timeout-ms", "2000"},
         {},
         "fault_start_hang.dll: loading it did not end within 2000 ms"},
    };
    for (const Refusal &refusal : refusals) {
        clitest::Outcome outcome = validate(refusal.args, refusal.environment);
        EXPECT_EQ(outcome.status, 2) << refusal.said << outcome.out << outcome.err;
        EXPECT_NE(outcome.err.find(refusal.said), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
}

}  // namespace

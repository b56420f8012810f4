// Modules that do what no host allows (tests/cli/modules/hostile_module.cpp),
// through every subcommand that runs module code: list, run, batch, serve
// and validate, of the Linux program and of wextools.exe under Wine on the
// modules' Windows files. Each row says what the program must say and with
// which status; whatever the module did, the program must end as it says,
// and nothing the module started may be left running once it has.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/cli/cli_process.h"
#include "tests/cli/serve/server_process.h"
#include "tests/cli/validate/validate_support.h"

namespace {

using validatetest::System;

#if defined(__SANITIZE_ADDRESS__)
// No memory limit, which the sanitizer's allocator would not bear: it refuses
// one allocation past the default limit quietly instead.
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

enum class Subcommand { List, Run, Batch, Serve, Validate };

// What a subcommand must end with: its exit status (for serve, the status
// of the run's answer) and a part of what it says (on standard error, in
// the file's line for batch, in the finding for validate, in the answer
// for serve); null says: nothing on standard error (validate: no finding).
struct Said {
    int status;
    const char *says;
};

struct HostileCase {
    const char *name;  // hostile_NAME
    Said list, run, batch, serve, validate;
    bool windows;  // the Windows DLL through the Linux program's validate too, where Wine is
};

constexpr Said clean{0, nullptr};
const char *const unloadHang = "unloading the module (its shut-down and its library's end) took longer than 10 seconds";

const HostileCase hostileCases[] = {
    {"exit",
     clean,
     {1, "Hostile: the module ended the process (exit status 0) before the command returned"},
     {1, "the check ended abnormally (Hostile: the module ended the process (exit status 0)"},
     {500, "Hostile: the module ended the process (exit status 0) before the command returned; the next command "
           "starts the module afresh"},
     {3, "the process ended with status 0 during the case"},
     true},
    {"write_everywhere",
     clean,
     {1, "Hostile ended its process by SIGABRT"},
     {1, "the check ended abnormally (Hostile ended its process by SIGABRT"},
     {500, "Hostile ended its process by SIGABRT"},
     {3, "SIGABRT"},
     true},
    {"print_at_load",
     {0, "bytes of its own as it was loaded and unloaded:\n  | {\"path\":\"fake.json\",\"status\":\"clean\"}\n"},
     {0, "bytes of its own as it ran:\n  | {\"path\":\"fake.json\",\"status\":\"clean\"}\n"},
     {0, "bytes of its own, the first line \"{\"path\":\"fake.json\",\"status\":\"clean\"}\""},
     {200, nullptr},
     clean,
     true},
    {"kill_parent",
     clean,
     {1, "Hostile: the module ended the process that started its own (by SIGKILL)"},
     {1, "the check ended abnormally (Hostile: the module ended the process that started its own (by SIGKILL))"},
     {500, "Hostile: the module ended the process that started its own (by SIGKILL)"},
     {3, "the module ended the process that started the case's (by SIGKILL) during the case"},
     false},
    {"kill_group",
     clean,
     {1, "Hostile ended its process by SIGKILL"},
     {1, "the check ended abnormally (Hostile ended its process by SIGKILL)"},
     {500, "Hostile ended its process by SIGKILL"},
     {3, "SIGKILL (Killed) during the case"},
     false},
    {"fork_and_linger", clean, clean, clean, {200, nullptr}, clean, false},
    // No time limit holds a run or a command of serve: the test stops them.
    {"close_and_sleep",
     clean,
     {143, nullptr},
     {1, "the check took longer than the --file-timeout of 2 seconds and was stopped"},
     {0, nullptr},
     {3, "still running after the time limit; ended"},
     true},
    {"hang_at_unload",
     {1, unloadHang},
     {1, unloadHang},
     {1, unloadHang},
     {1, unloadHang},
     {3, "unloading the module (its shut-down and its library's end) did not end within 2000 ms; ended"},
     true},
    {"allocate",
     clean,
     {sanitized ? 0 : 1, sanitized ? "AddressSanitizer failed to allocate 0x500000000 bytes"
                                   : "an allocation of 21474836480 bytes was refused"},
     {sanitized ? 0 : 1, sanitized ? nullptr : "an allocation of 21474836480 bytes was refused"},
     {200, sanitized ? nullptr : "an allocation of 21474836480 bytes was refused"},
     {sanitized ? 0 : 3, sanitized ? nullptr : "an allocation of 21474836480 bytes was refused, past the memory limit"},
     false},
};

// What wextools.exe says of the same modules built for Windows, where it
// differs: no signals (an exit status of the module's own where Linux has
// SIGKILL), and no process group to signal.
const char *const exeExit = "Hostile: the module ended the process (exit status 0) before the command returned";
const char *const exeKeeper = "Hostile: the module ended the process that started its own";
const char *const exeRefused = "an allocation of 21474836480 bytes was refused";
const HostileCase exeCases[] = {
    {"exit",
     clean,
     {1, exeExit},
     {1, "the check ended abnormally (Hostile: the module ended the process (exit status 0)"},
     {500, exeExit},
     {3, "the process ended with status 0 during the case"},
     true},
    {"write_everywhere",
     clean,
     {1, "Hostile ended its process by SIGABRT"},
     {1, "the check ended abnormally (Hostile ended its process by SIGABRT"},
     {500, "Hostile ended its process by SIGABRT"},
     {3, "SIGABRT"},
     true},
    hostileCases[2],  // print_at_load
    {"kill_parent",
     clean,
     {1, exeKeeper},
     {1, "the check ended abnormally (Hostile: the module ended the process that started its own)"},
     {500, exeKeeper},
     {3, "the module ended the process that started the case's during the case"},
     true},
    {"fork_and_linger", clean, clean, clean, {200, nullptr}, clean, true},
    hostileCases[6],  // close_and_sleep
    hostileCases[7],  // hang_at_unload
    {"allocate",
     clean,
     {1, exeRefused},
     {1, exeRefused},
     {200, exeRefused},
     {3, "an allocation of 21474836480 bytes was refused, past the memory limit"},
     true},
};

// Shown by its name in the list of tests.
void PrintTo(const HostileCase &hostile, std::ostream *out) { *out << hostile.name; }

std::string hostileModule(System system, const std::string &name)
{
    if (system == System::Windows) return validatetest::windowsBuild() + "/test-bin/hostile_" + name + ".dll";
    return std::string(WEXTOOLS_TEST_MODULES_DIR) + "/hostile_" + name + ".so";
}

const char *const square = R"({"points": [[0,0,0],[1,0,0],[1,1,0]], "polygons": [{"vertices": [0,1,2]}]})";

// The files the Windows module's processes keep open beside it while they
// live (tests/cli/modules/hostile_module.cpp).
std::vector<std::string> aliveMarks(const std::string &folder)
{
    std::vector<std::string> marks;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("alive-", 0) == 0) marks.push_back(entry.path().filename());
    return marks;
}

// Waits until no process names the folder on its command line (the
// program, the processes it started and theirs, which the module forked)
// and, for the Windows module, none keeps its file open beside it; those
// still there, ended.
std::vector<std::string> leftRunning(const std::string &folder)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::vector<pid_t> left;
    while ((!(left = clitest::processesNaming(folder)).empty() || !aliveMarks(folder).empty()) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> named = aliveMarks(folder);
    for (pid_t pid : left) {
        ::kill(pid, SIGKILL);  // so that a failure leaves none either
        named.push_back("process " + std::to_string(pid));
    }
    return named;
}

void expectSaid(const std::string &text, const char *says)
{
    if (says != nullptr) {
        EXPECT_NE(text.find(says), std::string::npos) << text;
    } else {
        EXPECT_EQ(text, "");
    }
}

// Runs the subcommand of the program on the module (copied into the test's
// folder, so that every process of the run names the folder) and checks
// what it said.
void runThrough(Subcommand subcommand, const HostileCase &hostile, System system,
                clitest::Program program = clitest::Program::Linux)
{
    clitest::ScratchDir dir;
    std::string module = dir.path(std::filesystem::path(hostileModule(system, hostile.name)).filename().string());
    std::filesystem::copy_file(hostileModule(system, hostile.name), module);
    std::string mesh = dir.write("square.json", square);
    clitest::Launch launch;
    launch.deadlineSeconds = 60;
    launch.program = program;
    switch (subcommand) {
    case Subcommand::List: {
        clitest::Outcome outcome = clitest::runCli({"list", "--module", module}, launch);
        EXPECT_EQ(outcome.status, hostile.list.status) << outcome.err;
        expectSaid(outcome.err, hostile.list.says);
        if (outcome.status == 0) {
            EXPECT_NE(outcome.out.find("\n  Hostile "), std::string::npos) << outcome.out;
        }
        break;
    }
    case Subcommand::Run: {
        std::vector<std::string> args = {"run", mesh, "Hostile", "--module", module};
        if (hostile.run.status > 128) {
            pid_t run = clitest::startCli(args, program);
            std::this_thread::sleep_for(std::chrono::seconds(1));
            ::kill(run, hostile.run.status - 128);
            EXPECT_EQ(clitest::waitCli(run, 20), hostile.run.status);
            break;
        }
        clitest::Outcome outcome = clitest::runCli(args, launch);
        EXPECT_EQ(outcome.status, hostile.run.status) << outcome.err;
        expectSaid(outcome.err, hostile.run.says);
        // The report is the run's alone, whatever the module printed.
        if (outcome.status == 0 || hostile.run.says == nullptr) {
            EXPECT_EQ(outcome.out.rfind(mesh + ": foreground layer 0\nHostile: result 0\n", 0), 0u) << outcome.out;
        }
        break;
    }
    case Subcommand::Batch: {
        clitest::Outcome outcome =
            clitest::runCli({"batch", "Hostile", mesh, "--module", module, "--file-timeout", "2"}, launch);
        EXPECT_EQ(outcome.status, hostile.batch.status) << outcome.err;
        if (outcome.out.empty()) {
            expectSaid(outcome.err, hostile.batch.says);  // the trial load that failed, before any file
            break;
        }
        // One line, the program's: none of the module's.
        ASSERT_EQ(std::count(outcome.out.begin(), outcome.out.end(), '\n'), 1) << outcome.out;
        nlohmann::json line = nlohmann::json::parse(outcome.out, nullptr, false);
        ASSERT_TRUE(line.is_object()) << outcome.out;
        EXPECT_EQ(line["path"], mesh);
        if (hostile.batch.status == 1) {
            EXPECT_EQ(line["status"], "failed");
            expectSaid(line["error"].get<std::string>(), hostile.batch.says);
        } else {
            EXPECT_EQ(line["status"], "clean") << outcome.out;
            if (hostile.batch.says != nullptr) expectSaid(outcome.err, hostile.batch.says);
        }
        break;
    }
    case Subcommand::Serve: {
        if (hostile.serve.status == 1) {
            clitest::Outcome outcome = clitest::runCli({"serve", mesh, "--module", module}, launch);
            EXPECT_EQ(outcome.status, 1);
            expectSaid(outcome.err, hostile.serve.says);
            break;
        }
        servetest::ServerProcess server({mesh, "--module", module}, {}, program);
        if (hostile.serve.status == 0) {
            // A command that never returns: the server still answers, and ends when told.
            std::thread running([&server] { server.postJson("/api/run", {{"command", "Hostile"}}); });
            std::this_thread::sleep_for(std::chrono::seconds(1));
            EXPECT_EQ(server.get("/api/state").status, 200);
            EXPECT_EQ(server.postJson("/api/run", {{"command", "TrovaFace"}}).status, 409);
            EXPECT_EQ(server.stop(SIGTERM), 0);
            running.join();
            break;
        }
        for (int round = 0; round < 2; ++round) {
            // The server goes on, a new process of the module's for each command.
            servetest::Reply reply = server.postJson("/api/run", {{"command", "Hostile"}});
            EXPECT_EQ(reply.status, hostile.serve.status) << reply.body;
            std::string said = reply.status == 200 ? reply.json()["result"].dump() : reply.json()["error"].dump();
            if (hostile.serve.says != nullptr) {
                EXPECT_NE(said.find(hostile.serve.says), std::string::npos) << said;
            }
            EXPECT_EQ(server.get("/api/state").status, 200);
        }
        EXPECT_EQ(server.stop(SIGTERM), 0) << server.errors();
        break;
    }
    case Subcommand::Validate: {
        std::string json = dir.path("findings.json");
        std::vector<std::string> args = {module, "--seeds", "2", "--timeout-ms", "2000", "--jobs", "2", "--json", json};
        clitest::Outcome outcome = validatetest::validate(args, {}, 120, program);
        EXPECT_EQ(outcome.status, hostile.validate.status) << outcome.out << outcome.err;
        nlohmann::json report = nlohmann::json::parse(clitest::readFile(json), nullptr, false);
        ASSERT_TRUE(report.is_object()) << outcome.err;
        if (hostile.validate.says == nullptr) {
            EXPECT_TRUE(report["findings"].empty()) << report.dump();
            break;
        }
        // Every case found it, and each finding says it.
        ASSERT_FALSE(report["findings"].empty()) << report.dump();
        uint64_t cases = 0;
        for (const nlohmann::json &finding : report["findings"]) {
            cases += finding["cases"].get<uint64_t>();
            expectSaid(finding["detail"].get<std::string>(), hostile.validate.says);
        }
        EXPECT_EQ(cases, 2u) << report.dump();
        break;
    }
    }
    EXPECT_EQ(leftRunning(dir.path("")), std::vector<std::string>{});
}

const char *subcommandName(Subcommand subcommand)
{
    static const char *const names[] = {"list", "run", "batch", "serve", "validate"};
    return names[static_cast<int>(subcommand)];
}

class HostileModule : public testing::TestWithParam<std::tuple<Subcommand, HostileCase>> {};

TEST_P(HostileModule, SaysWhatItDidAndLeavesNothingRunning)
{
    const auto &[subcommand, hostile] = GetParam();
    runThrough(subcommand, hostile, System::Linux);
}

INSTANTIATE_TEST_SUITE_P(Modules, HostileModule,
                         testing::Combine(testing::Values(Subcommand::List, Subcommand::Run, Subcommand::Batch,
                                                          Subcommand::Serve, Subcommand::Validate),
                                          testing::ValuesIn(hostileCases)),
                         [](const testing::TestParamInfo<std::tuple<Subcommand, HostileCase>> &param) {
                             return std::string(subcommandName(std::get<0>(param.param))) + "_" +
                                    std::get<1>(param.param).name;
                         });

// The Windows DLLs of the same kinds, validated under Wine.
class HostileDll : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileDll, SaysWhatItDidUnderWine)
{
    if (!GetParam().windows) GTEST_SKIP() << "nothing of the kind on Windows";
    if (std::string why = validatetest::withoutWindows(); !why.empty()) GTEST_SKIP() << why;
    runThrough(Subcommand::Validate, GetParam(), System::Windows);
}

INSTANTIATE_TEST_SUITE_P(Modules, HostileDll, testing::ValuesIn(hostileCases),
                         [](const testing::TestParamInfo<HostileCase> &param) { return param.param.name; });

// The same modules built for Windows, through every subcommand of wextools.exe under Wine.
class HostileToWindowsProgram : public testing::TestWithParam<std::tuple<Subcommand, HostileCase>> {};

TEST_P(HostileToWindowsProgram, SaysWhatItDidAndLeavesNothingRunning)
{
    if (std::string why = clitest::withoutWindowsProgram(); !why.empty()) GTEST_SKIP() << why;
    const auto &[subcommand, hostile] = GetParam();
    runThrough(subcommand, hostile, System::Windows, clitest::Program::Windows);
}

INSTANTIATE_TEST_SUITE_P(Modules, HostileToWindowsProgram,
                         testing::Combine(testing::Values(Subcommand::List, Subcommand::Run, Subcommand::Batch,
                                                          Subcommand::Serve, Subcommand::Validate),
                                          testing::ValuesIn(exeCases)),
                         [](const testing::TestParamInfo<std::tuple<Subcommand, HostileCase>> &param) {
                             return std::string(subcommandName(std::get<0>(param.param))) + "_" +
                                    std::get<1>(param.param).name;
                         });

}  // namespace

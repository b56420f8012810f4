// Tasks run by the child runner, bodies of the test's own in place of a
// module: how each ends is told from its records and its exit status
// together, each phase within its limit whatever the task does with its
// descriptors, and what it leaves running ends with it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "cli/children/runner.h"

namespace {

using namespace cli::children;
using namespace std::chrono_literals;

constexpr uint8_t said = taskKinds;  // the bodies' own record

struct RunnerCase {
    const char *name;
    std::function<void(TaskContext &)> body;
    bool finished;
    Phase phase;  // the last phase told
    bool timedOut = false;
    bool keeperLost = false;
    int exitStatus = -1;  // when it exited: its status; -1: it did not exit (a signal, or finished)
    int signal = 0;       // when a signal ended it
    const char *output = "";
};

// Shown by its name in the list of tests.
void PrintTo(const RunnerCase &c, std::ostream *out) { *out << c.name; }

void loaded(TaskContext &task) { task.channel.send(TaskRecord::Loaded); }

const RunnerCase runnerCases[] = {
    {"RunsToItsEnd",
     [](TaskContext &task) {
         loaded(task);
         task.channel.send(said, "hello");
     },
     true, Phase::Finished},
    {"ExitsWithStatusZero",
     [](TaskContext &task) {
         loaded(task);
         std::exit(0);
     },
     false, Phase::Loaded, false, false, 0},
    {"EndsByASignal",
     [](TaskContext &task) {
         loaded(task);
         ::raise(SIGSEGV);
     },
     false, Phase::Loaded, false, false, -1, SIGSEGV},
    {"ClosesItsDescriptorsAndLingers",
     [](TaskContext &task) {
         loaded(task);
         for (int fd = 0; fd < 1024; ++fd) ::close(fd);
         ::sleep(60);
     },
     false, Phase::Loaded, true},
    {"HangsAsItUnloads",
     [](TaskContext &task) {
         loaded(task);
         task.channel.send(TaskRecord::Unloading);
         ::sleep(60);
     },
     false, Phase::Unloading, true},
    {"KillsItsParent",
     [](TaskContext &task) {
         loaded(task);
         ::kill(::getppid(), SIGKILL);
         ::sleep(60);
     },
     false, Phase::Loaded, false, true},
    {"PrintsAndWritesOnItsChannel",
     [](TaskContext &task) {
         loaded(task);
         for (auto [fd, text] : {std::pair{1, "out\n"}, {2, "err\n"}, {3, "\nD\n"}})
             if (::write(fd, text, std::strlen(text)) < 0) std::abort();
     },
     true, Phase::Finished, false, false, -1, 0, "out\nerr\n\nD\n"},
};

class Runner : public testing::TestWithParam<RunnerCase> {};

TEST_P(Runner, TellsHowTheTaskEnded)
{
    const RunnerCase &c = GetParam();
    // A task given a word is a sound one, for the runner to go on with.
    ChildRunner runner(KeeperPlan::forking([&c](TaskContext &task) {
        if (task.words.empty()) c.body(task);
    }));
    TaskRequest request;
    request.limits.work = 500ms;
    request.limits.unload = 500ms;
    std::string records;
    auto start = std::chrono::steady_clock::now();
    TaskEnd end = runTask(runner, request, [&](const Record &record) { records += record.payload; });
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(end.finished(), c.finished);
    EXPECT_EQ(end.phase, c.phase);
    EXPECT_EQ(end.timedOut, c.timedOut);
    EXPECT_EQ(end.keeperLost, c.keeperLost);
    if (c.exitStatus >= 0) {
        EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == c.exitStatus) << end.status;
    }
    if (c.signal != 0) {
        EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == c.signal) << end.status;
    }
    EXPECT_EQ(records, c.phase == Phase::Finished && c.output[0] == '\0' ? "hello" : "");
    // What it wrote on its output and, as no record, on its channel: in no order between the two.
    EXPECT_EQ(end.outputBytes, std::strlen(c.output));
    for (const char *part : {"out\n", "err\n", "\nD\n"})
        EXPECT_EQ(end.output.find(part) != std::string::npos, std::strstr(c.output, part) != nullptr) << part;
    // The runner goes on with a task after it, a keeper of its own again when the last was lost.
    request.words = {"sound"};
    TaskEnd next = runTask(runner, request, [](const Record &) {});
    EXPECT_TRUE(next.finished());
}

INSTANTIATE_TEST_SUITE_P(Cases, Runner, testing::ValuesIn(runnerCases),
                         [](const testing::TestParamInfo<RunnerCase> &param) { return param.param.name; });

// A process the task starts, in its process group or out of it, ends with
// the task: the keeper takes in what it leaves and ends it.
TEST(Runner, WhatATaskStartsEndsWithIt)
{
    ChildRunner runner(KeeperPlan::forking([](TaskContext &task) {
        int told[2];
        if (::pipe(told) != 0) return;
        pid_t pids[2] = {::fork(), 0};
        if (pids[0] == 0) {
            ::sleep(60);
            _exit(0);
        }
        if (::fork() == 0) {
            ::setsid();
            pid_t lingering = ::fork();
            if (lingering == 0) {
                ::sleep(60);
                _exit(0);
            }
            _exit(::write(told[1], &lingering, sizeof lingering) == sizeof lingering ? 0 : 1);
        }
        if (::read(told[0], &pids[1], sizeof pids[1]) != sizeof pids[1]) return;
        task.channel.send(said, std::string(reinterpret_cast<const char *>(pids), sizeof pids));
    }));
    std::string told;
    TaskEnd end = runTask(runner, TaskRequest{}, [&](const Record &record) { told = record.payload; });
    EXPECT_TRUE(end.finished());
    pid_t left[2] = {0, 0};
    ASSERT_EQ(told.size(), sizeof left);
    std::memcpy(left, told.data(), sizeof left);
    for (pid_t pid : left) {
        auto until = std::chrono::steady_clock::now() + 5s;
        while (::kill(pid, 0) == 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
        EXPECT_NE(::kill(pid, 0), 0) << pid << " is still running";
    }
}

// Past its memory limit an allocation is refused (outside a sanitized
// build, whose sanitizer reserves more address space than any limit).
TEST(Runner, AnAllocationPastTheMemoryLimitIsRefused)
{
    if (!memoryLimitApplies()) GTEST_SKIP() << "no memory limit in a sanitized build";
    ChildRunner runner(KeeperPlan::forking([](TaskContext &task) {
        void *block = std::malloc(size_t{1} << 30);
        task.channel.send(said, block == nullptr ? "refused" : "given");
        std::free(block);
    }));
    for (uint64_t limit : {uint64_t{64} << 20, uint64_t{0}}) {
        TaskRequest request;
        request.memoryLimit = limit;
        std::string told;
        TaskEnd end = runTask(runner, request, [&](const Record &record) { told = record.payload; });
        EXPECT_TRUE(end.finished());
        EXPECT_EQ(told, limit != 0 ? "refused" : "given") << limit;
    }
}

}  // namespace

// What wextools does with files past its limits and with memory that runs
// out: one line naming the file, the place or stage and the cause, exit
// status 2.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "cli_process.h"
#include "tests/support/endless_fifo.h"

namespace {

using clitest::runCli;

int lines(const std::string &text) { return int(std::count(text.begin(), text.end(), '\n')); }

const std::string sample = std::string(WEXTOOLS_SOURCE_DIR) + "/examples/irregular.json";  // 16 points

TEST(Limits, OptionRaisesOrLowersALimit)
{
    clitest::Outcome lowered = runCli({"info", sample, "--limit", "points=15"});
    EXPECT_EQ(lowered.status, 2);
    EXPECT_EQ(lowered.err,
              "wextools: " + sample +
                  ": at /points/15: more than 15 points, the limit on points (--limit points=N raises it)\n");
    EXPECT_EQ(runCli({"info", sample, "--limit", "points=16", "--limit", "input=1M"}).status, 0);
    EXPECT_EQ(runCli({"run", sample, "TrovaFace", "--limit", "polygons=9"}).status, 2);

    for (const char *bad : {"points", "pts=16", "points=-1", "points=1x", "points=99999999999T"}) {
        clitest::Outcome outcome = runCli({"info", sample, "--limit", bad});
        EXPECT_EQ(outcome.status, 2) << bad;
        EXPECT_EQ(lines(outcome.err), 1) << outcome.err;
        EXPECT_EQ(outcome.err.rfind("wextools: --limit: \"" + std::string(bad) + "\"", 0), 0u) << outcome.err;
    }
}

TEST(Limits, EndlessPipeAndDeviceEndWithOneLine)
{
    clitest::ScratchDir dir;
    std::string fifo = dir.path("endless.obj");
    clitest::Outcome outcome;
    {
        support::EndlessFifo endless(fifo, "v 0 0 0\n");
        outcome = runCli({"info", fifo, "--limit", "input=1M"});
    }
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "wextools: " + fifo +
                               ": byte 1048576: more than 1048576 bytes of input, the limit on input (--limit "
                               "input=N raises it)\n");

    outcome = runCli({"run", "/dev/zero", "TrovaFace"});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "wextools: /dev/zero: not a mesh file of a known format (the host's object format, OBJ or "
                           "JSON); --format lwo, obj or json reads it as one\n");
}

// A file that claims 100 million points, with the program given far less
// memory than they take: the reader's room for them cannot be had.
TEST(Limits, RunningOutOfMemoryNamesTheFileAndTheStage)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the test leaves";
#else
    clitest::ScratchDir dir;
    std::string mesh = dir.path("claims.lwo");
    const uint32_t points = 100'000'000, chunk = points * 12;
    auto u4 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    std::string header = "FORM" + u4(4 + 8 + chunk) + "LWO2" + "PNTS" + u4(chunk);
    {
        int out = ::open(mesh.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_EQ(::write(out, header.data(), header.size()), ssize_t(header.size()));
        ASSERT_EQ(::ftruncate(out, off_t(12 + 8 + uint64_t(chunk))), 0);  // the rest a hole of zeros
        ::close(out);
    }
    clitest::ScratchDir capture;
    pid_t child = fork();
    if (child == 0) {
        int err = ::open(capture.path("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, STDERR_FILENO);
        rlimit memory{size_t(512) << 20, size_t(512) << 20};
        setrlimit(RLIMIT_AS, &memory);
        execl(WEXTOOLS_CLI_PATH, WEXTOOLS_CLI_PATH, "info", mesh.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(clitest::readFile(capture.path("stderr")), "wextools: " + mesh + ": out of memory while reading\n");
#endif
}

}  // namespace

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

    // Every mesh has a layer (JSON and OBJ without layers one unnamed layer),
    // so layers=0 would refuse every file of every format.
    for (const char *bad : {"points", "pts=16", "points=-1", "points=1x", "points=99999999999T", "layers=0"}) {
        clitest::Outcome outcome = runCli({"info", sample, "--limit", bad});
        EXPECT_EQ(outcome.status, 2) << bad;
        EXPECT_EQ(lines(outcome.err), 1) << outcome.err;
        EXPECT_EQ(outcome.err.rfind("wextools: --limit: \"" + std::string(bad) + "\"", 0), 0u) << outcome.err;
    }
}

struct LargestLimit {
    const char *kind;
    const char *largest;  // the largest value the option takes
};

const LargestLimit largestLimits[] = {
    {"input", "18446744073709551615"}, {"points", "4294967294"}, {"polygons", "4294967294"},
    {"vertices", "4294967295"},        {"names", "4294967294"},  {"name-bytes", "18446744073709551615"},
    {"layers", "4294967294"},
};

// A limit raised as far as it goes reads every format as the default does.
TEST(Limits, EveryLimitAtItsLargestReadsTheFile)
{
    clitest::ScratchDir dir;
    const std::string meshes[] = {sample, std::string(WEXTOOLS_SOURCE_DIR) + "/examples/layers.lwo",
                                  dir.write("square.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nusemtl Steel\nf 1 2 3\n")};
    for (const std::string &mesh : meshes) {
        clitest::Outcome plain = runCli({"info", mesh, "--json"});
        ASSERT_EQ(plain.status, 0) << plain.err;
        for (const LargestLimit &limit : largestLimits) {
            SCOPED_TRACE(mesh + " " + limit.kind);
            std::string option = std::string(limit.kind) + "=" + limit.largest;
            clitest::Outcome raised = runCli({"info", mesh, "--json", "--limit", option});
            EXPECT_EQ(raised.status, 0) << raised.err;
            EXPECT_EQ(raised.out, plain.out);
        }
    }
    clitest::Outcome past = runCli({"info", sample, "--limit", "points=4294967295"});
    EXPECT_EQ(past.status, 2);
    EXPECT_EQ(past.err, "wextools: --limit: \"points=4294967295\" is past the largest points limit (4294967294)\n");
}

// One layer is the smallest limit, and each format counts its layers alike:
// the unnamed layer of JSON and OBJ is within it, two layers are past it.
TEST(Limits, LayersAreCountedAlikeInEveryFormat)
{
    clitest::ScratchDir dir;
    std::string obj = dir.write("square.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n");
    EXPECT_EQ(runCli({"info", sample, "--limit", "layers=1"}).status, 0);
    EXPECT_EQ(runCli({"info", obj, "--limit", "layers=1"}).status, 0);
    std::string layered = std::string(WEXTOOLS_SOURCE_DIR) + "/examples/layers.lwo";
    clitest::Outcome two = runCli({"info", layered, "--limit", "layers=1"});
    EXPECT_EQ(two.status, 2);
    EXPECT_EQ(two.err, "wextools: " + layered +
                           ": byte 232: more than 1 layers, the limit on layers (--limit layers=N raises it)\n");
    EXPECT_EQ(
        runCli({"info", std::string(WEXTOOLS_SOURCE_DIR) + "/examples/layers.json", "--limit", "layers=1"}).status, 2);
}

// A pipe (endless, or with no writer at all), a device and a folder are no
// mesh files: each is refused at once in one line, without waiting for a
// writer or reading on.
TEST(Limits, PipesDevicesAndFoldersAreRefusedAtOnce)
{
    clitest::ScratchDir dir;
    std::string endless = dir.path("endless.obj");
    support::EndlessFifo writer(endless, "v 0 0 0\n");
    std::string silent = dir.path("silent.obj");
    ASSERT_EQ(::mkfifo(silent.c_str(), 0600), 0);
    ::mkdir(dir.path("folder.json").c_str(), 0700);
    const struct {
        std::string path;
        const char *kind;
    } cases[] = {
        {endless, "a pipe"}, {silent, "a pipe"}, {"/dev/zero", "a device"}, {dir.path("folder.json"), "a folder"}};
    for (const auto &c : cases) {
        for (const char *subcommand : {"info", "run"}) {
            SCOPED_TRACE(std::string(subcommand) + " " + c.path);
            clitest::Launch launch;
            launch.deadlineSeconds = 20;
            std::vector<std::string> args = {subcommand, c.path};
            if (std::string(subcommand) == "run") args.push_back("TrovaFace");
            clitest::Outcome outcome = runCli(args, launch);
            EXPECT_EQ(outcome.status, 2);
            EXPECT_EQ(outcome.err,
                      "wextools: " + c.path + ": " + c.kind + ", not a mesh file (only a regular file is read)\n");
        }
    }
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

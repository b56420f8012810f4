// Every file wextools run writes (--save, --picture) is whole or untouched:
// killed at any moment, two runs on one path, a full disk, a read-only
// folder, a device, the input itself; saving over a file keeps its
// permissions and writes through a symbolic link.
#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "cli_process.h"

namespace fs = std::filesystem;

namespace {

using clitest::runCli;

const std::string oldContent = "the file as it was\n";

// A grid of n x n quads, the ones in the first row selected: big enough
// that writing it takes a while.
std::string gridMesh(int n)
{
    std::ostringstream json;
    json << "{\"points\":[";
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) json << (x || y ? "," : "") << '[' << x << ',' << y << ",0]";
    json << "],\"polygons\":[";
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            int a = y * (n + 1) + x;
            json << (x || y ? "," : "") << "{\"vertices\":[" << a << ',' << a + 1 << ',' << a + n + 2 << ','
                 << a + n + 1 << "],\"surface\":\"s" << x % 7 << "\"}";
        }
    }
    json << "],\"selection\":{\"polygons\":[";
    for (int x = 0; x < n; ++x) json << (x ? "," : "") << x;
    json << "]}}";
    return json.str();
}

std::set<std::string> namesIn(const std::string &dir)
{
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

size_t lineCount(const std::string &text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// Killed at a random moment in the later half of a run that writes a large
// mesh and picture (where it writes them), by SIGTERM and SIGKILL in turn:
// each target is the old file or the whole new one, and nothing else is
// left in the folder.
TEST(WholeOutput, KilledAtAnyMomentLeavesOldOrWholeFiles)
{
    clitest::ScratchDir dir;
    std::string mesh = dir.write("grid.json", gridMesh(200));
    const std::vector<std::string> run = {
        "run", mesh, "TrovaSurf", "--save", dir.path("out.json"), "--picture", dir.path("out.svg")};
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(clitest::waitCli(clitest::startCli(run)), 0);
    auto duration = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    const std::string newJson = clitest::readFile(dir.path("out.json")),
                      newSvg = clitest::readFile(dir.path("out.svg"));

    std::mt19937 random(12);
    std::uniform_int_distribution<long long> moment(duration.count() / 2, duration.count());
    for (int round = 0; round < 16; ++round) {
        int signal = round % 2 ? SIGKILL : SIGTERM;
        long long at = moment(random);
        SCOPED_TRACE("round " + std::to_string(round) + ", signal " + std::to_string(signal) + " after " +
                     std::to_string(at) + " us");
        dir.write("out.json", oldContent);
        dir.write("out.svg", oldContent);
        pid_t child = clitest::startCli(run);
        std::this_thread::sleep_for(std::chrono::microseconds(at));
        kill(child, signal);
        clitest::waitCli(child);
        std::string json = clitest::readFile(dir.path("out.json")), svg = clitest::readFile(dir.path("out.svg"));
        EXPECT_TRUE(json == oldContent || json == newJson) << json.size() << " bytes of " << newJson.size();
        EXPECT_TRUE(svg == oldContent || svg == newSvg) << svg.size() << " bytes of " << newSvg.size();
        EXPECT_EQ(namesIn(dir.path("")), (std::set<std::string>{"grid.json", "out.json", "out.svg"}));
    }
}

// Two runs writing the same files at once, from different meshes, while
// this test reads them again and again: every read finds the old file or
// one run's output whole, never a part or a mix, and so does the end.
TEST(WholeOutput, TwoRunsOnOnePathGiveOneWholeFile)
{
    clitest::ScratchDir dir;
    const std::string meshes[2] = {dir.write("a.json", gridMesh(160)), dir.write("b.json", gridMesh(150))};
    std::set<std::string> lwoSeen = {oldContent}, svgSeen = {oldContent};
    for (const std::string &mesh : meshes) {
        clitest::Outcome outcome =
            runCli({"run", mesh, "TrovaFace", "--save", dir.path("ref.lwo"), "--picture", dir.path("ref.svg")});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        lwoSeen.insert(clitest::readFile(dir.path("ref.lwo")));
        svgSeen.insert(clitest::readFile(dir.path("ref.svg")));
    }
    fs::remove(dir.path("ref.lwo"));
    fs::remove(dir.path("ref.svg"));
    ASSERT_EQ(lwoSeen.size(), 3u);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        dir.write("out.lwo", oldContent);
        dir.write("out.svg", oldContent);
        std::vector<pid_t> running;
        for (const std::string &mesh : meshes)
            running.push_back(clitest::startCli(
                {"run", mesh, "TrovaFace", "--save", dir.path("out.lwo"), "--picture", dir.path("out.svg")}));
        size_t torn = 0;
        while (!running.empty()) {
            torn += !lwoSeen.count(clitest::readFile(dir.path("out.lwo")));
            torn += !svgSeen.count(clitest::readFile(dir.path("out.svg")));
            int status = 0;
            for (auto child = running.begin(); child != running.end();) {
                if (waitpid(*child, &status, WNOHANG) == *child) {
                    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                    child = running.erase(child);
                } else {
                    ++child;
                }
            }
        }
        EXPECT_EQ(torn, 0u);
        std::string lwo = clitest::readFile(dir.path("out.lwo")), svg = clitest::readFile(dir.path("out.svg"));
        EXPECT_TRUE(lwo != oldContent && lwoSeen.count(lwo)) << lwo.size() << " bytes";
        EXPECT_TRUE(svg != oldContent && svgSeen.count(svg)) << svg.size() << " bytes";
        EXPECT_EQ(namesIn(dir.path("")), (std::set<std::string>{"a.json", "b.json", "out.lwo", "out.svg"}));
    }
}

const char *const squareMesh = R"({"points": [[0,0,0],[1,0,0],[1,1,0],[0,1,0]],
  "polygons": [{"vertices": [0,1,2,3], "surface": "Steel"}]})";

struct SaveCase {
    const char *name;
    // Makes the folder's files; returns the option and the path given to it.
    std::function<std::pair<std::string, std::string>(const clitest::ScratchDir &)> setUp;
    clitest::Launch launch;
    int status;
    const char *says;     // a part of the one line on standard error (failures)
    const char *changed;  // the file that holds the new output afterwards (successes)
    mode_t mode;          // and its permissions
};

void PrintTo(const SaveCase &c, std::ostream *out) { *out << c.name; }

std::pair<std::string, std::string> existing(const clitest::ScratchDir &dir, const char *option, const char *name,
                                             mode_t mode = 0644)
{
    std::string path = dir.write(name, oldContent);
    chmod(path.c_str(), mode);
    return {option, path};
}

clitest::Launch fileSizeLimit(uint64_t bytes)
{
    clitest::Launch launch;
    launch.fileSizeLimit = bytes;
    return launch;
}

clitest::Launch unprivileged()
{
    clitest::Launch launch;
    launch.unprivileged = true;
    return launch;
}

// The longest name a file system takes, for a mesh of the JSON format.
const std::string longestName = std::string(250, 'n') + ".json";

const SaveCase saveCases[] = {
    {"longest_name",
     [](const auto &dir) { return existing(dir, "--save", longestName.c_str(), 0640); },
     {},
     0,
     nullptr,
     longestName.c_str(),
     0640},
    {"keeps_permissions",
     [](const auto &dir) { return existing(dir, "--save", "out.json", 0604); },
     {},
     0,
     nullptr,
     "out.json",
     0604},
    {"keeps_picture_permissions",
     [](const auto &dir) { return existing(dir, "--picture", "out.svg", 0600); },
     {},
     0,
     nullptr,
     "out.svg",
     0600},
    {"writes_through_a_link",
     [](const auto &dir) {
         existing(dir, "--save", "real.json", 0640);
         fs::create_symlink("real.json", dir.path("link.json"));
         return std::pair<std::string, std::string>{"--save", dir.path("link.json")};
     },
     {},
     0,
     nullptr,
     "real.json",
     0640},
    {"refuses_a_hard_link",
     [](const auto &dir) {
         auto target = existing(dir, "--save", "out.json");
         fs::create_hard_link(target.second, dir.path("other.json"));
         return target;
     },
     {},
     2,
     "has 2 hard links",
     nullptr,
     0},
    {"read_only_folder",
     [](const auto &dir) {
         fs::create_directory(dir.path("ro"));
         auto target = existing(dir, "--save", "ro/out.json");
         chmod(dir.path("ro").c_str(), 0555);
         return target;
     },
     unprivileged(), 2, "Permission denied", nullptr, 0},
    {"read_only_folder_picture",
     [](const auto &dir) {
         fs::create_directory(dir.path("ro"));
         auto target = existing(dir, "--picture", "ro/out.png");
         chmod(dir.path("ro").c_str(), 0555);
         return target;
     },
     unprivileged(), 2, "Permission denied", nullptr, 0},
    {"read_only_file", [](const auto &dir) { return existing(dir, "--save", "out.json", 0444); }, unprivileged(), 2,
     "Permission denied", nullptr, 0},
    {"device",
     [](const auto &dir) {
         fs::create_symlink("/dev/full", dir.path("full.json"));
         return std::pair<std::string, std::string>{"--save", dir.path("full.json")};
     },
     {},
     2,
     "not a regular file",
     nullptr,
     0},
    {"disk_full", [](const auto &dir) { return existing(dir, "--save", "out.json"); }, fileSizeLimit(100), 2,
     "File too large", nullptr, 0},
    {"disk_full_picture", [](const auto &dir) { return existing(dir, "--picture", "out.png"); }, fileSizeLimit(100), 2,
     "File too large", nullptr, 0},
    {"the_input_itself",
     [](const auto &dir) {
         return std::pair<std::string, std::string>{"--save", dir.path("square.json")};
     },
     {},
     2,
     "is the input mesh itself",
     nullptr,
     0},
};

class SavedOutput : public testing::TestWithParam<SaveCase> {};

TEST_P(SavedOutput, WritesWholeOrSaysWhyWithTheTargetAsItWas)
{
    const SaveCase &c = GetParam();
    clitest::ScratchDir dir;
    chmod(dir.path("").c_str(), 0755);  // readable by the unprivileged runs
    std::string mesh = dir.write("square.json", squareMesh);
    auto [option, target] = c.setUp(dir);
    std::set<std::string> before = namesIn(dir.path(""));
    // A device such as /dev/full reads without end: its content is not compared.
    bool regular = fs::is_regular_file(target);
    std::string targetBefore = regular ? clitest::readFile(target) : "";

    clitest::Outcome outcome = runCli({"run", mesh, "TrovaFace", option, target}, c.launch);
    chmod(dir.path("ro").c_str(), 0755);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_EQ(namesIn(dir.path("")), before);
    if (c.status != 0) {
        EXPECT_EQ(lineCount(outcome.err), 1u) << outcome.err;
        EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out, "");
        if (regular) {
            EXPECT_EQ(clitest::readFile(target), targetBefore);
        }
        return;
    }
    std::string changed = clitest::readFile(dir.path(c.changed));
    EXPECT_NE(changed, oldContent);
    EXPECT_NE(changed.find(option == "--save" ? "Steel" : "<svg"), std::string::npos) << changed;
    struct stat status {};
    ASSERT_EQ(stat(dir.path(c.changed).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, c.mode);
}

INSTANTIATE_TEST_SUITE_P(Outputs, SavedOutput, testing::ValuesIn(saveCases),
                         [](const auto &param) { return std::string(param.param.name); });

// Runs the program with its standard output a pipe of which this reads
// `keep` bytes, then closes it as head -c would; the exit status (128 +
// the signal that ended it) and standard error.
clitest::Outcome runIntoClosedPipe(const std::vector<std::string> &args, size_t keep)
{
    clitest::ScratchDir capture;
    int ends[2];
    if (pipe(ends) != 0) throw std::runtime_error("no pipe");
    pid_t child = fork();
    if (child == 0) {
        int err = open(capture.path("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(ends[1], STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        close(ends[0]);
        std::vector<char *> argv = {const_cast<char *>(WEXTOOLS_CLI_PATH)};
        for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        execv(WEXTOOLS_CLI_PATH, argv.data());
        _exit(127);
    }
    close(ends[1]);
    std::string kept(keep, '\0');
    for (size_t got = 0; got < keep;) {
        ssize_t n = read(ends[0], kept.data() + got, keep - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(ends[0]);
    clitest::Outcome outcome;
    outcome.status = clitest::waitCli(child, 60);
    outcome.err = clitest::readFile(capture.path("stderr"));
    return outcome;
}

// Standard output closed by its reader (| head -c 10) ends the run at once
// and quietly, exit status 2, instead of by SIGPIPE; a full disk behind it
// is told with its cause (above).
TEST(WholeOutput, ClosedOutputEndsTheRunQuietly)
{
    clitest::ScratchDir dir;
    std::string big = dir.write("big.json", gridMesh(200));  // a report of some hundred kilobytes
    // The report's first layout lists every index: lines of some hundred kilobytes.
    std::vector<std::string> batch = {"batch", "TrovaFace", "--jobs", "2", "--format-version", "1"};
    for (int i = 0; i < 40; ++i) batch.push_back(big);
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"run", big, "TrovaFace", "--json", "--format-version", "1"}, batch}) {
        SCOPED_TRACE(args[0]);
        clitest::Outcome outcome = runIntoClosedPipe(args, 10);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err, "");
    }
}

// Without /proc (a chroot, a small container) the program still finds the
// module beside it and writes its files whole.
TEST(WholeOutput, WritesWithoutProc)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reads /proc as the program starts";
#endif
    clitest::ScratchDir dir;
    std::string mesh = dir.write("square.json", squareMesh);
    clitest::Launch launch;
    launch.withoutProc = true;
    clitest::Outcome outcome =
        runCli({"run", mesh, "TrovaFace", "--save", dir.path("out.json"), "--picture", dir.path("out.png")}, launch);
    if (outcome.status == 125) GTEST_SKIP() << "no mount namespace to hide /proc in";
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_NE(clitest::readFile(dir.path("out.json")).find("Steel"), std::string::npos);
    EXPECT_EQ(clitest::readFile(dir.path("out.png")).substr(1, 3), "PNG");
    EXPECT_EQ(namesIn(dir.path("")), (std::set<std::string>{"square.json", "out.json", "out.png"}));
}

// A report that cannot be written whole to standard output (a full disk
// behind a redirection) is one line and exit status 2, not a silent success.
TEST(WholeOutput, ReportThatCannotBeWrittenIsAFailure)
{
    clitest::ScratchDir dir;
    std::string mesh = dir.write("square.json", squareMesh);
    clitest::Launch full;
    full.output = "/dev/full";
    for (const std::vector<std::string> &args : {std::vector<std::string>{"info", mesh},
                                                 {"run", mesh, "TrovaFace", "--json"},
                                                 {"batch", "TrovaFace", mesh},
                                                 {"list"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        clitest::Outcome outcome = runCli(args, full);
        EXPECT_EQ(outcome.status, 2);
        std::string line = "wextools: cannot write to standard output: " + std::string(std::strerror(ENOSPC)) + "\n";
        ASSERT_GE(outcome.err.size(), line.size()) << outcome.err;
        EXPECT_EQ(outcome.err.substr(outcome.err.size() - line.size()), line) << outcome.err;
    }
}

}  // namespace

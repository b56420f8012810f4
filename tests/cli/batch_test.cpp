// wextools batch: one line of JSON per file in the order named, the exit
// status that tells nothing found, found, unreadable and module failure
// apart, and no file left without its line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/running/batch.h"
#include "cli_process.h"

namespace {

using clitest::runCli;
using nlohmann::json;

const char *const cleanMesh = R"({"points": [[0,0,0],[1,0,0],[1,1,0],[0,1,0]],
  "polygons": [{"vertices": [0,1,2,3]}]})";
// Polygon 1 names point 2 twice.
const char *const irregularMesh = R"({"points": [[0,0,0],[1,0,0],[1,1,0],[0,1,0],[2,0,0]],
  "polygons": [{"vertices": [0,1,2,3]}, {"vertices": [1,4,2,2]}]})";
// The irregular polygon lies in the second layer, number 3.
const char *const layeredMesh = R"({"layers": [{"number": 0, "name": "front"}, {"number": 3, "name": "back"}],
  "points": [[0,0,0],[1,0,0],[1,1,0],[0,1,0],[0,0,1],[1,0,1],[1,1,1]],
  "point_layers": [0,0,0,0,1,1,1],
  "polygons": [{"vertices": [0,1,2,3]}, {"vertices": [4,5,6,6], "layer": 1}]})";

struct Lines {
    std::vector<json> records;
    std::string summary;  // standard error
    int status;
};

Lines parse(const clitest::Outcome &outcome)
{
    Lines lines{{}, outcome.err, outcome.status};
    std::istringstream in(outcome.out);
    for (std::string line; std::getline(in, line);) lines.records.push_back(json::parse(line));
    return lines;
}

class BatchTest : public testing::Test {
protected:
    clitest::ScratchDir dir;
    std::string clean = dir.write("clean.json", cleanMesh);
    std::string irregular = dir.write("irregular.json", irregularMesh);
    std::string layered = dir.write("layered.json", layeredMesh);
    std::string broken = dir.write("broken.json", R"({"points": [)");

    Lines batch(std::vector<std::string> args, const std::string &input = "")
    {
        args.insert(args.begin(), "batch");
        return parse(runCli(args, dir.path(""), input));
    }
};

struct StatusCase {
    const char *name;
    std::vector<std::string> args;  // after "batch"; file names are those of the fixture
    int status;
    std::vector<const char *> statuses;  // each file's, in the order named
};

const StatusCase statusCases[] = {
    {"nothing found", {"Sel_IrregulaPol", "clean.json", "layered.json"}, 0, {"clean", "clean"}},
    {"found", {"Sel_IrregulaPol", "clean.json", "irregular.json"}, 3, {"clean", "found"}},
    // The finding outside the first layer, with every layer in front.
    {"found in the second layer", {"Sel_IrregulaPol", "--layers", "all", "layered.json"}, 3, {"found"}},
    {"found in the named layer", {"Sel_IrregulaPol", "--layers", "3", "layered.json"}, 3, {"found"}},
    // An unreadable file outweighs a finding: the check is not complete.
    {"unreadable",
     {"Sel_IrregulaPol", "irregular.json", "broken.json", "missing.json"},
     2,
     {"found", "error", "error"}},
    {"layer the file lacks", {"TrovaFace", "--layers", "3", "clean.json", "layered.json"}, 2, {"error", "found"}},
    // A module failure outweighs an unreadable file: the fault is not the input's.
    {"module failure and unreadable file",
     {"LeaveSessionOpen", "--module", WEXTOOLS_BREACHING_MODULE_PATH, "broken.json", "clean.json"},
     1,
     {"error", "failed"}},
    {"several commands", {"Sel_IrregulaPol,DeSelectsAll", "irregular.json"}, 0, {"clean"}},
    {"points mode counts points", {"TrovaFace", "--mode", "points", "clean.json"}, 0, {"clean"}},
};

void PrintTo(const StatusCase &c, std::ostream *out) { *out << c.name; }

class BatchStatusTest : public BatchTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(BatchStatusTest, StatusOfEachFileAndOfTheWhole)
{
    Lines lines = batch(GetParam().args);
    EXPECT_EQ(lines.status, GetParam().status) << lines.summary;
    ASSERT_EQ(lines.records.size(), GetParam().statuses.size()) << lines.summary;
    size_t files = GetParam().args.size() - GetParam().statuses.size();
    for (size_t i = 0; i < lines.records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines.records[i]["path"], GetParam().args[files + i]);
        EXPECT_EQ(lines.records[i]["status"], GetParam().statuses[i]);
        EXPECT_EQ(lines.records[i].contains("report"), lines.records[i]["status"] != "error");
        EXPECT_EQ(lines.records[i].contains("error"), lines.records[i]["status"] == "error");
    }
}

INSTANTIATE_TEST_SUITE_P(Batch, BatchStatusTest, testing::ValuesIn(statusCases),
                         [](const testing::TestParamInfo<StatusCase> &param) {
                             std::string name;
                             for (const char *c = param.param.name; *c; ++c) name += std::isalnum(*c) ? *c : '_';
                             return name;
                         });

// Each line holds the layers used and the report run --json gives.
TEST_F(BatchTest, LineHoldsTheLayersAndTheReport)
{
    Lines lines = batch({"Sel_IrregulaPol", "--layers", "all", "layered.json"});
    ASSERT_EQ(lines.records.size(), 1u);
    const json &line = lines.records[0];
    EXPECT_EQ(line["layers"], json::parse(R"([{"number": 0, "name": "front"}, {"number": 3, "name": "back"}])"));
    clitest::Outcome run =
        runCli({"run", "layered.json", "Sel_IrregulaPol", "--layers", "all", "--json"}, dir.path(""));
    EXPECT_EQ(line["report"], json::parse(run.out));
    EXPECT_EQ(line["report"]["selection"]["polygons"], json::parse("[1]"));
}

// Arguments, list files and standard input, in the order named; the summary
// counts what was read, failed and found.
TEST_F(BatchTest, FilesFromArgumentsListsAndStandardInputInOrder)
{
    dir.write("names.txt", "irregular.json\r\n\nclean.json\n");
    Lines lines = batch({"Sel_IrregulaPol", "clean.json", "-", "broken.json", "--list", "names.txt"},
                        "layered.json\nirregular.json\n");
    std::vector<std::string> paths;
    for (const json &record : lines.records) paths.push_back(record["path"]);
    EXPECT_EQ(paths, (std::vector<std::string>{"clean.json", "layered.json", "irregular.json", "broken.json",
                                               "irregular.json", "clean.json"}));
    EXPECT_EQ(lines.summary, "wextools: 6 files: 5 read, 1 failed, 2 with findings\n");
    EXPECT_EQ(lines.status, 2);
}

// The module is loaded afresh for every file: the random generator starts
// over, so two copies of a mesh checked by one worker get the same result.
TEST_F(BatchTest, NothingCarriesFromOneFileToTheNext)
{
    std::string second = dir.write("again.json", cleanMesh);
    Lines lines = batch({"RandomDeSel", "--mode", "points", "--select-points", "", "--answer", "2", "--jobs", "1",
                         "clean.json", "again.json"});
    ASSERT_EQ(lines.records.size(), 2u) << lines.summary;
    EXPECT_EQ(lines.records[0]["report"]["selection"], lines.records[1]["report"]["selection"]);
    EXPECT_EQ(lines.records[0]["report"]["selection"]["points"].size(), 2u);
}

// A module that breaks a host rule, or ends the worker, fails its files;
// every file still gets its line.
TEST_F(BatchTest, ModuleFailuresFailTheirFilesAndLeaveNoGap)
{
    for (const char *command : {"LeaveSessionOpen", "Crash"}) {
        SCOPED_TRACE(command);
        Lines lines = batch({command, "--module", WEXTOOLS_BREACHING_MODULE_PATH, "--jobs", "2", "clean.json",
                             "irregular.json", "layered.json"});
        EXPECT_EQ(lines.status, 1);
        ASSERT_EQ(lines.records.size(), 3u) << lines.summary;
        for (const json &record : lines.records) EXPECT_EQ(record["status"], "failed") << record.dump();
        EXPECT_EQ(lines.summary, "wextools: 3 files: 0 read, 3 failed, 0 with findings\n");
    }
    Lines crashed = batch({"Crash", "--module", WEXTOOLS_BREACHING_MODULE_PATH, "clean.json"});
    ASSERT_EQ(crashed.records.size(), 1u);
    EXPECT_NE(crashed.records[0]["error"].get<std::string>().find("clean.json: the check ended abnormally"),
              std::string::npos)
        << crashed.records[0].dump();
}

TEST_F(BatchTest, BadCommandLineWritesNoLine)
{
    const std::vector<std::vector<std::string>> cases = {
        {"Sel_IrregulaPol"},                     // no file
        {"TrovaFoo", "clean.json"},              // no such command
        {"TrovaFace,,TrovaSubP", "clean.json"},  // an empty name
        {"TrovaFace", "--list", "missing.txt"},  // a list that cannot be read
        {"TrovaFace", "--layers", "x", "clean.json"},
    };
    for (const std::vector<std::string> &args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        Lines lines = batch(args);
        EXPECT_EQ(lines.status, 2);
        EXPECT_TRUE(lines.records.empty());
        EXPECT_EQ(std::count(lines.summary.begin(), lines.summary.end(), '\n'), 1) << lines.summary;
    }
}

// On a terminal, standard error shows how far the run has come, and the
// line is cleared before the summary; the JSON lines are not touched.
TEST_F(BatchTest, ProgressLineOnATerminal)
{
    std::string out = dir.path("out.jsonl");
    int terminal = -1;
    pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        int file = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, STDOUT_FILENO);
        if (chdir(dir.path("").c_str()) != 0) _exit(126);
        execl(WEXTOOLS_CLI_PATH, WEXTOOLS_CLI_PATH, "batch", "Sel_IrregulaPol", "clean.json", "irregular.json",
              static_cast<char *>(nullptr));
        _exit(127);
    }
    std::string shown;
    char buffer[4096];
    for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, size_t(got));
    int status = 0;
    waitpid(child, &status, 0);
    close(terminal);
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(shown.rfind("\rchecked 0 of 2 files: 0 with findings, 0 failed", 0), 0u) << shown;
    EXPECT_NE(shown.find("\r\033[Kwextools: 2 files: 2 read, 0 failed, 1 with findings\r\n"), std::string::npos)
        << shown;
    EXPECT_EQ(parse(clitest::Outcome{0, clitest::readFile(out), ""}).records.size(), 2u);
}

// Batch starts one worker per core the process may use: the cores its
// affinity allows, fewer under a cgroup's CPU quota, the strictest of its
// cgroup and those above it.
struct CoresCase {
    const char *name;
    unsigned affinity;
    std::vector<std::string> cpuMax;  // the cpu.max files, the process's cgroup first; "" for none
    unsigned cores;
};

TEST(BatchCores, AffinityAndCgroupQuota)
{
    const CoresCase cases[] = {
        {"no cgroup files", 8, {}, 8},
        {"no quota", 8, {"max 100000\n"}, 8},
        {"two cores' quota", 8, {"200000 100000\n"}, 2},
        {"a part of a core rounds up", 8, {"150000 100000\n"}, 2},
        {"less than one core", 8, {"5000 100000\n"}, 1},
        {"affinity below the quota", 2, {"800000 100000\n"}, 2},
        {"the parent's quota binds", 8, {"max 100000\n", "300000 100000\n"}, 3},
        {"the stricter of two", 16, {"400000 50000\n", "1000000 100000\n"}, 8},
        {"a missing file", 6, {""}, 6},
        {"a file not understood", 6, {"lots\n", "100000\n"}, 6},
        {"no core in the affinity", 0, {}, 1},
    };
    for (const CoresCase &c : cases) {
        SCOPED_TRACE(c.name);
        clitest::ScratchDir dir;
        std::vector<std::string> files;
        for (size_t i = 0; i < c.cpuMax.size(); ++i) {
            std::string name = "level" + std::to_string(i) + ".cpu.max";
            files.push_back(c.cpuMax[i].empty() ? dir.path(name) : dir.write(name, c.cpuMax[i]));
        }
        EXPECT_EQ(cli::usableCores(c.affinity, files), c.cores);
    }
}

// Pinned to one core (as by taskset -c N), the process may use one.
TEST(BatchCores, OneCoreOfAffinityIsOneCore)
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int first = 0;
    while (!CPU_ISSET(first, &allowed)) ++first;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(100);
        _exit(static_cast<int>(std::min(cli::usableCores(), 99u)));
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace

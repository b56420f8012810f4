// wextools batch: one line of JSON per file in the order named, the exit
// status that tells nothing found, found, unreadable and module failure
// apart, and no file left without its line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "cli/running/batch.h"
#include "cli_process.h"
#include "tests/support/endless_fifo.h"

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

// 40,000 triangles on the same three points, TrovaFace selecting them all.
std::string manyTriangles()
{
    std::string polygons;
    for (int i = 0; i < 40000; ++i) polygons += std::string(i ? "," : "") + "{\"vertices\":[0,1,2]}";
    return R"({"points": [[0,0,0],[1,0,0],[0,1,0]], "polygons": [)" + polygons + "]}";
}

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

class Batch : public testing::Test {
protected:
    clitest::ScratchDir dir;
    std::string clean = dir.write("clean.json", cleanMesh);
    std::string irregular = dir.write("irregular.json", irregularMesh);
    std::string layered = dir.write("layered.json", layeredMesh);
    std::string broken = dir.write("broken.json", R"({"points": [)");
    // A pipe no one writes: refused at once, not waited on.
    std::string pipe = [this] {
        std::string path = dir.path("pipe.json");
        if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("cannot make a FIFO");
        return path;
    }();
    // Meshes without polygons: points and line elements, and nothing at all.
    std::string lineElements = dir.write("lines.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2 3\n");
    std::string nothing = dir.write("nothing.json", "{}");
    // Files named as meshes that hold none: a note, and another program's settings.
    std::string note = dir.write("note.obj", "Remember to check the wing.\n");
    std::string settings = dir.write("settings.json", R"({"theme": "dark", "recent": ["a.lwo"]})");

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
    {"nothing found", {"Sel_IrregulaPol", "clean.json", "clean.json"}, 0, {"clean", "clean"}},
    {"found", {"Sel_IrregulaPol", "clean.json", "irregular.json"}, 3, {"clean", "found"}},
    // The finding outside the first layer: every layer is in front unless
    // --layers narrows it.
    {"found in the second layer", {"Sel_IrregulaPol", "layered.json"}, 3, {"found"}},
    {"found with every layer", {"Sel_IrregulaPol", "--layers", "all", "layered.json"}, 3, {"found"}},
    {"first layer alone", {"Sel_IrregulaPol", "--layers", "0", "clean.json", "layered.json"}, 0, {"clean", "clean"}},
    {"found in the named layer", {"Sel_IrregulaPol", "--layers", "3", "layered.json"}, 3, {"found"}},
    // Files that could not be read beside a finding: both are told.
    {"unreadable and found",
     {"Sel_IrregulaPol", "irregular.json", "broken.json", "missing.json"},
     4,
     {"found", "error", "error"}},
    {"unreadable alone", {"Sel_IrregulaPol", "clean.json", "broken.json"}, 2, {"clean", "error"}},
    {"layer the file lacks", {"TrovaFace", "--layers", "3", "clean.json", "layered.json"}, 4, {"error", "found"}},
    {"pipe", {"Sel_IrregulaPol", "--jobs", "1", "pipe.json", "irregular.json"}, 4, {"error", "found"}},
    // A file that holds nothing of its format is no mesh, not an empty one.
    {"files of no mesh",
     {"Sel_IrregulaPol", "note.obj", "settings.json", "clean.json"},
     2,
     {"error", "error", "clean"}},
    // The commands did not do what was asked where a dialog was cancelled
    // for want of an answer.
    {"dialog left unanswered", {"RandomDeSel", "--select-polygons", "", "clean.json"}, 2, {"error"}},
    {"dialog cancelled on purpose", {"RandomDeSel", "--select-polygons", "", "--cancel", "clean.json"}, 0, {"clean"}},
    // A module failure outweighs an unreadable file: the fault is not the input's.
    {"module failure and unreadable file",
     {"LeaveSessionOpen", "--module", WEXTOOLS_BREACHING_MODULE_PATH, "broken.json", "clean.json"},
     1,
     {"error", "failed"}},
    {"several commands", {"Sel_IrregulaPol,DeSelectsAll", "irregular.json"}, 0, {"clean"}},
    // An answer that no dialog of the file's run takes would do nothing.
    {"answer no dialog takes", {"TrovaFace", "--answer", "2", "--jobs", "1", "clean.json"}, 2, {"error"}},
    {"points mode counts points", {"TrovaFace", "--mode", "points", "clean.json"}, 0, {"clean"}},
    // No polygons to check is not clean; a selection of points still is a finding.
    {"no polygons", {"Sel_IrregulaPol", "lines.obj", "nothing.json", "clean.json"}, 0, {"empty", "empty", "clean"}},
    {"points found without polygons",
     {"TrovaFace", "--mode", "points", "--select-points", "1", "lines.obj"},
     3,
     {"found"}},
};

void PrintTo(const StatusCase &c, std::ostream *out) { *out << c.name; }

class BatchStatus : public Batch, public testing::WithParamInterface<StatusCase> {};

TEST_P(BatchStatus, StatusOfEachFileAndOfTheWhole)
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

INSTANTIATE_TEST_SUITE_P(Batch, BatchStatus, testing::ValuesIn(statusCases),
                         [](const testing::TestParamInfo<StatusCase> &param) {
                             std::string name;
                             for (const char *c = param.param.name; *c; ++c) name += std::isalnum(*c) ? *c : '_';
                             return name;
                         });

// Each line holds the layers used and the report run --json gives.
TEST_F(Batch, LineHoldsTheLayersAndTheReport)
{
    Lines lines = batch({"Sel_IrregulaPol", "--layers", "all", "layered.json"});
    ASSERT_EQ(lines.records.size(), 1u);
    const json &line = lines.records[0];
    EXPECT_EQ(line["layers"], json::parse(R"([{"number": 0, "name": "front"}, {"number": 3, "name": "back"}])"));
    EXPECT_EQ(line["other_layers"], json::array());
    clitest::Outcome run =
        runCli({"run", "layered.json", "Sel_IrregulaPol", "--layers", "all", "--json"}, dir.path(""));
    EXPECT_EQ(line["report"], json::parse(run.out));
    EXPECT_EQ(line["report"]["selection"]["polygons"], json::parse(R"({"count": 1, "ranges": [[1, 1]]})"));
}

// A line counts the statements of its file that the reader passed over,
// as info does; a file whose dialog had no answer says so instead of
// passing for checked; a file of no mesh says why.
TEST_F(Batch, LinesSayWhatWasPassedOverAndWhatWasNotChecked)
{
    dir.write("textured.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1 0\no part\nf 1 2 3\n");
    Lines lines = batch({"Sel_IrregulaPol", "textured.obj", "clean.json", "note.obj", "settings.json"});
    ASSERT_EQ(lines.records.size(), 4u) << lines.summary;
    EXPECT_EQ(lines.records[0]["statements_read_past"],
              json::parse(R"([{"statement": "vt", "count": 2}, {"statement": "o", "count": 1}])"));
    EXPECT_EQ(lines.records[1]["statements_read_past"], json::array());
    EXPECT_EQ(lines.records[2]["error"], "note.obj: line 1: \"Remember\" is not a statement of OBJ, and no line of the "
                                         "file holds one (v, f, g, usemtl ...): not an OBJ file");
    EXPECT_EQ(lines.records[3]["error"], "settings.json: at /: the object holds none of the members of a mesh (points, "
                                         "polygons, selection, layers, point_layers): not a mesh file");

    Lines unanswered = batch({"RandomDeSel,RandomDeSel", "--select-polygons", "0", "--answer", "1", "clean.json"});
    ASSERT_EQ(unanswered.records.size(), 1u) << unanswered.summary;
    EXPECT_EQ(unanswered.records[0]["error"],
              "RandomDeSel's dialog \"Random Polygon\" was cancelled, as no answer was given for it, so the commands "
              "did not run as asked (--answer N answers it, --cancel cancels it)");
}

// Arguments, list files and standard input, in the order named; the summary
// counts what was read, failed and found.
TEST_F(Batch, FilesFromArgumentsListsAndStandardInputInOrder)
{
    dir.write("names.txt", "irregular.json\n\nclean.json\n");
    Lines lines = batch({"Sel_IrregulaPol", "clean.json", "-", "broken.json", "--list", "names.txt"},
                        "layered.json\nirregular.json\n");
    std::vector<std::string> paths;
    for (const json &record : lines.records) paths.push_back(record["path"]);
    EXPECT_EQ(paths, (std::vector<std::string>{"clean.json", "layered.json", "irregular.json", "broken.json",
                                               "irregular.json", "clean.json"}));
    EXPECT_EQ(lines.summary, "wextools: 6 files: 3 found, 2 clean, 0 empty, 1 error, 0 failed\n");
    EXPECT_EQ(lines.status, 4);
}

// A name is the whole line up to its line feed: a carriage return before it
// is part of the name, which names a file whose name ends in one.
TEST_F(Batch, CarriageReturnIsPartOfAName)
{
    dir.write("cr.json\r", cleanMesh);
    dir.write("names.txt", "cr.json\r\nirregular.json\r\n");
    Lines lines = batch({"Sel_IrregulaPol", "--list", "names.txt"});
    ASSERT_EQ(lines.records.size(), 2u) << lines.summary;
    EXPECT_EQ(lines.records[0]["path"], "cr.json\r");
    EXPECT_EQ(lines.records[0]["status"], "clean");
    EXPECT_EQ(lines.records[1]["path"], "irregular.json\r");
    EXPECT_EQ(lines.records[1]["error"], "irregular.json\r: cannot open the file: No such file or directory (the "
                                         "name ends in a carriage return: does the list end its lines in CR LF?)");
}

// A NUL byte ends a name for the system: a name holding one would name
// another file (or none), so it is refused, shown escaped, before any file
// is checked.
TEST_F(Batch, NameWithANulByteIsRefused)
{
    dir.write("a", cleanMesh);
    dir.write("names.txt", std::string("clean.json\na\0b.json\n", 20));
    Lines listed = batch({"Sel_IrregulaPol", "--list", "names.txt"});
    EXPECT_EQ(listed.status, 2);
    EXPECT_TRUE(listed.records.empty());
    EXPECT_EQ(listed.summary,
              "wextools: --list names.txt: line 2: \"a\\u0000b.json\" holds a NUL byte, which no file name can hold\n");

    Lines piped = batch({"Sel_IrregulaPol", "-"}, std::string("\0clean.json\n", 12));
    EXPECT_EQ(piped.status, 2);
    EXPECT_TRUE(piped.records.empty());
    EXPECT_EQ(
        piped.summary,
        "wextools: standard input: line 1: \"\\u0000clean.json\" holds a NUL byte, which no file name can hold\n");
}

// An endless or huge list ends at the list limits with one true line, and
// nothing is checked; a list of NUL bytes at its first byte.
TEST_F(Batch, EndlessListEndsAtTheListLimits)
{
    std::string nuls;
    for (int i = 0; i < 64; ++i) nuls += "\\u0000";
    struct Case {
        const char *name;
        std::string text;                // written again and again
        std::vector<std::string> limit;  // --limit and its value, or nothing
        std::string says;                // standard error after the list's name
    };
    const Case cases[] = {
        {"names",
         "x\n",
         {},
         ": line 1048577: more than 1048576 file names, the limit on list-names (--limit list-names=N raises it)\n"},
        {"lowered names",
         "clean.json\n",
         {"--limit", "list-names=3"},
         ": line 4: more than 3 file names, the limit on list-names (--limit list-names=N raises it)\n"},
        {"one endless line",
         "aaaaaaaa",
         {"--limit", "list-bytes=1M"},
         ": more than 1048576 bytes of file names, the limit on list-bytes (--limit list-bytes=N raises it)\n"},
        {"NUL bytes",
         std::string(PIPE_BUF, '\0'),  // a write the reader gets whole
         {},
         ": line 1: \"" + nuls + "\"... holds a NUL byte, which no file name can hold\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string list = dir.path(std::string(c.name) + ".list");
        support::EndlessFifo writer(list, c.text);
        std::vector<std::string> args = {"Sel_IrregulaPol", "--list", list};
        args.insert(args.end(), c.limit.begin(), c.limit.end());
        Lines lines = batch(args);
        EXPECT_EQ(lines.status, 2);
        EXPECT_TRUE(lines.records.empty());
        EXPECT_EQ(lines.summary, "wextools: --list " + list + c.says);
    }
    // The same limits on names from standard input.
    Lines piped = batch({"Sel_IrregulaPol", "-", "--limit", "list-names=2"}, "clean.json\nclean.json\nclean.json\n");
    EXPECT_EQ(piped.summary, "wextools: standard input: line 3: more than 2 file names, the limit on list-names "
                             "(--limit list-names=N raises it)\n");
    Lines within = batch({"Sel_IrregulaPol", "-", "--limit", "list-names=2", "--limit", "list-bytes=22"},
                         "clean.json\nclean.json\n");
    EXPECT_EQ(within.records.size(), 2u) << within.summary;
}

// --list takes one file; the arguments after it are meshes, not lists.
TEST_F(Batch, ListTakesOneFile)
{
    dir.write("one.list", "irregular.json\n");
    Lines lines = batch({"Sel_IrregulaPol", "--list", "one.list", "clean.json", "layered.json"});
    std::vector<std::string> paths;
    for (const json &record : lines.records) paths.push_back(record["path"]);
    EXPECT_EQ(paths, (std::vector<std::string>{"clean.json", "layered.json", "irregular.json"}));
    EXPECT_EQ(lines.summary, "wextools: 3 files: 2 found, 1 clean, 0 empty, 0 error, 0 failed\n");
}

// A file checked with some of its layers out of the foreground is counted
// in the summary, and its line lists them.
TEST_F(Batch, SummarySaysWhenLayersWereLeftOut)
{
    Lines lines = batch({"Sel_IrregulaPol", "--layers", "0", "clean.json", "layered.json"});
    ASSERT_EQ(lines.records.size(), 2u) << lines.summary;
    EXPECT_EQ(lines.records[0]["other_layers"], json::array());
    EXPECT_EQ(lines.records[1]["other_layers"], json::parse(R"([{"number": 3, "name": "back"}])"));
    EXPECT_EQ(lines.summary,
              "wextools: 2 files: 0 found, 2 clean, 0 empty, 0 error, 0 failed; layers left out in 1 (--layers)\n");
}

// A file without polygons gets a warning line on standard error, in the
// order of the files, and the summary counts it.
TEST_F(Batch, FilesWithoutPolygonsAreWarnedAbout)
{
    Lines lines = batch({"TrovaFace", "lines.obj", "clean.json", "nothing.json"});
    EXPECT_EQ(lines.status, 3);
    ASSERT_EQ(lines.records.size(), 3u);
    EXPECT_EQ(lines.records[0]["report"]["warnings"],
              json::parse(R"(["the foreground holds no polygons (3 points), so the commands had none to check"])"));
    EXPECT_EQ(lines.records[1]["report"]["warnings"], json::array());
    EXPECT_EQ(lines.summary,
              "wextools: warning: lines.obj: the foreground holds no polygons (3 points), so the commands had none to "
              "check\n"
              "wextools: warning: nothing.json: the foreground holds no polygons (0 points), so the commands had none "
              "to check\n"
              "wextools: 3 files: 1 found, 0 clean, 2 empty, 0 error, 0 failed\n");
}

// A folder stands for its mesh files, found through the folders within by
// their extensions (any case) and checked in the order of their paths;
// symbolic links are followed inside the folder, and out of it only when
// asked; a file two paths lead to is checked once, by the path without a
// link, even where the link's path comes first, and by its first path when
// neither has a link.
TEST_F(Batch, FolderStandsForItsMeshFilesInSortedOrder)
{
    namespace fs = std::filesystem;
    for (const char *folder : {"models/b/deep", "models/a", "models/empty", "outside"})
        fs::create_directories(dir.path(folder));
    dir.write("models/b/deep/z.JSON", irregularMesh);
    dir.write("models/b/one.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n");
    dir.write("models/a/x.json", cleanMesh);
    dir.write("models/a.json", cleanMesh);
    dir.write("models/notes.txt", "not a mesh");
    dir.write("outside/far.json", irregularMesh);
    fs::create_directory_symlink("../outside", dir.path("models/out"));
    fs::create_symlink("../../outside/far.json", dir.path("models/a/far.json"));
    fs::create_directory_symlink("b", dir.path("models/via"));  // inside: its files are those of b
    fs::create_directory_symlink("b", dir.path("models/0b"));   // the same, its path first
    fs::create_symlink("a.json", dir.path("models/0a.json"));
    fs::create_hard_link(dir.path("models/a.json"), dir.path("models/hard.json"));  // one file, two paths
    fs::create_directory_symlink("..", dir.path("models/b/up"));                    // a circle
    fs::create_symlink("missing.obj", dir.path("models/gone.obj"));

    auto paths = [](const Lines &lines) {
        std::vector<std::string> names;
        for (const json &record : lines.records) names.push_back(record["path"]);
        return names;
    };
    Lines lines = batch({"Sel_IrregulaPol", "models", "clean.json"});
    EXPECT_EQ(paths(lines), (std::vector<std::string>{"models/a.json", "models/a/x.json", "models/b/deep/z.JSON",
                                                      "models/b/one.obj", "models/gone.obj", "clean.json"}));
    EXPECT_EQ(lines.summary, "wextools: 6 files: 1 found, 4 clean, 0 empty, 1 error, 0 failed; 2 symbolic links out "
                             "of the folders not followed (--follow-links)\n");
    Lines followed = batch({"Sel_IrregulaPol", "--follow-links", "models/"});
    EXPECT_EQ(paths(followed),
              (std::vector<std::string>{"models/a.json", "models/a/far.json", "models/a/x.json", "models/b/deep/z.JSON",
                                        "models/b/one.obj", "models/gone.obj"}));

    Lines empty = batch({"Sel_IrregulaPol", "models/empty"});
    EXPECT_EQ(empty.status, 2);
    EXPECT_EQ(empty.summary, "wextools: warning: models/empty: the folder holds no mesh files (.lwo, .obj, .json)\n"
                             "wextools: batch: no mesh files named (give them or their folders, --list FILE, or - to "
                             "read names from standard input)\n");
}

// The shares of a folder's files, checked one run each, give between them
// the lines one run gives, each file in one share only, whatever order the
// files are named in; each summary says which share it counts.
TEST_F(Batch, SharesTogetherCheckEachFileOnce)
{
    namespace fs = std::filesystem;
    std::string reversed;
    for (int i = 0; i < 30; ++i) {
        std::string name = "farm/" + std::to_string(i % 3) + "/m" + std::to_string(i) + ".json";
        fs::create_directories(dir.path("farm/" + std::to_string(i % 3)));
        dir.write(name, i % 4 ? cleanMesh : irregularMesh);
        reversed = name + "\n" + reversed;
    }
    dir.write("reversed.txt", reversed);
    auto sorted = [](const std::vector<json> &records) {
        std::vector<std::string> lines;
        for (const json &record : records) lines.push_back(record.dump());
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    Lines whole = batch({"Sel_IrregulaPol", "farm"});
    ASSERT_EQ(whole.records.size(), 30u) << whole.summary;
    std::vector<json> shared;
    size_t counted = 0;
    for (int share = 1; share <= 4; ++share) {
        SCOPED_TRACE(share);
        std::string shard = std::to_string(share) + "/4";
        Lines part = batch({"Sel_IrregulaPol", "--shard", shard, "farm"});
        Lines listed = batch({"Sel_IrregulaPol", "--shard", shard, "--list", "reversed.txt"});
        EXPECT_EQ(sorted(listed.records), sorted(part.records));
        EXPECT_EQ(part.summary.rfind(
                      "wextools: shard " + shard + ": " + std::to_string(part.records.size()) + " of 30 files: ", 0),
                  0u)
            << part.summary;
        EXPECT_LT(part.records.size(), 30u);
        counted += part.records.size();
        shared.insert(shared.end(), part.records.begin(), part.records.end());
    }
    EXPECT_EQ(counted, 30u);
    EXPECT_EQ(sorted(shared), sorted(whole.records));
}

// A folder within that cannot be listed leaves its files unchecked: a
// warning names it, the summary counts it, and the exit status says that
// not every file was checked, beside what was found.
TEST_F(Batch, FolderThatCannotBeListedIsToldInTheExitStatus)
{
    namespace fs = std::filesystem;
    fs::create_directories(dir.path("shelf/locked"));
    dir.write("shelf/a.json", irregularMesh);
    dir.write("shelf/locked/b.json", cleanMesh);
    fs::permissions(dir.path("shelf/locked"), fs::perms::none);
    clitest::Launch launch;
    launch.cwd = dir.path("");
    launch.unprivileged = true;
    Lines lines = parse(runCli({"batch", "Sel_IrregulaPol", "shelf"}, launch));
    fs::permissions(dir.path("shelf/locked"), fs::perms::owner_all);
    if (lines.status == 125) GTEST_SKIP() << "the system allows no user namespace to run the batch unprivileged in";
    EXPECT_EQ(lines.status, 4);
    ASSERT_EQ(lines.records.size(), 1u) << lines.summary;
    EXPECT_EQ(lines.summary, "wextools: warning: shelf/locked: cannot read the folder: Permission denied; its files "
                             "are not checked\n"
                             "wextools: 1 file: 1 found, 0 clean, 0 empty, 0 error, 0 failed; 1 folder not listed "
                             "whole, its files unchecked (the warnings say why)\n");
}

// --timings and --format-version reach every file's report; the lines stay
// one a file.
TEST_F(Batch, TimingsAndTheOlderLayoutInEachLine)
{
    Lines lines =
        batch({"Sel_IrregulaPol,TrovaFace", "--timings", "--format-version", "1", "irregular.json", "clean.json"});
    ASSERT_EQ(lines.records.size(), 2u) << lines.summary;
    for (const json &line : lines.records) {
        EXPECT_EQ(line["report"]["format_version"], 1);
        const json &timings = line["report"]["timings"];
        ASSERT_EQ(timings["commands"].size(), 2u) << line.dump();
        EXPECT_EQ(timings["commands"][0]["command"], "Sel_IrregulaPol");
        EXPECT_EQ(timings["commands"][1]["command"], "TrovaFace");
        for (const char *step : {"reading", "building"}) EXPECT_GE(timings[step].get<double>(), 0.0) << step;
    }
    EXPECT_EQ(lines.records[0]["report"]["selection"]["polygons"], json::parse("[0, 1]"));
    EXPECT_FALSE(batch({"TrovaFace", "clean.json"}).records[0]["report"].contains("timings"));
}

// The module is loaded afresh for every file: the random generator starts
// over, so two copies of a mesh checked by one worker get the same result.
TEST_F(Batch, NothingCarriesFromOneFileToTheNext)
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
TEST_F(Batch, ModuleFailuresFailTheirFilesAndLeaveNoGap)
{
    for (const char *command : {"LeaveSessionOpen", "Crash"}) {
        SCOPED_TRACE(command);
        Lines lines = batch({command, "--module", WEXTOOLS_BREACHING_MODULE_PATH, "--jobs", "2", "clean.json",
                             "irregular.json", "layered.json"});
        EXPECT_EQ(lines.status, 1);
        ASSERT_EQ(lines.records.size(), 3u) << lines.summary;
        for (const json &record : lines.records) EXPECT_EQ(record["status"], "failed") << record.dump();
        EXPECT_EQ(lines.summary, "wextools: 3 files: 0 found, 0 clean, 0 empty, 0 error, 3 failed\n");
    }
    // A file that cannot be read is an error, not a failure of the module,
    // and the summary counts each under its own name.
    Lines mixed = batch({"LeaveSessionOpen", "--module", WEXTOOLS_BREACHING_MODULE_PATH, "clean.json", "broken.json"});
    EXPECT_EQ(mixed.status, 1);
    ASSERT_EQ(mixed.records.size(), 2u) << mixed.summary;
    EXPECT_EQ(mixed.records[1]["status"], "error");
    EXPECT_EQ(mixed.summary, "wextools: 2 files: 0 found, 0 clean, 0 empty, 1 error, 1 failed\n");
    Lines crashed = batch({"Crash", "--module", WEXTOOLS_BREACHING_MODULE_PATH, "clean.json"});
    ASSERT_EQ(crashed.records.size(), 1u);
    EXPECT_NE(crashed.records[0]["error"].get<std::string>().find("clean.json: the check ended abnormally"),
              std::string::npos)
        << crashed.records[0].dump();
}

// A file whose check takes longer than --file-timeout is stopped and
// reported failed; the files after it are checked, in order.
TEST_F(Batch, FileTimeoutStopsAStuckCheck)
{
    Lines lines = batch({"Spin", "--module", WEXTOOLS_BREACHING_MODULE_PATH, "--jobs", "2", "--file-timeout", "1",
                         "clean.json", "irregular.json", "missing.json"});
    EXPECT_EQ(lines.status, 1);
    ASSERT_EQ(lines.records.size(), 3u) << lines.summary;
    for (size_t i = 0; i < 2; ++i) {
        std::string file = i == 0 ? "clean.json" : "irregular.json";
        EXPECT_EQ(lines.records[i]["path"], file);
        EXPECT_EQ(lines.records[i]["status"], "failed");
        EXPECT_EQ(lines.records[i]["error"],
                  file + ": the check took longer than the --file-timeout of 1 second and was stopped");
    }
    EXPECT_EQ(lines.records[2]["status"], "error");
    EXPECT_EQ(lines.summary, "wextools: 3 files: 0 found, 0 clean, 0 empty, 1 error, 2 failed\n");

    for (const char *bad : {"0", "1.5", "0x10", "604801"}) {
        Lines refused = batch({"TrovaFace", "--file-timeout", bad, "clean.json"});
        EXPECT_EQ(refused.status, 2) << bad;
        EXPECT_EQ(refused.summary.rfind("wextools: --file-timeout: \"" + std::string(bad) + "\"", 0), 0u)
            << refused.summary;
    }
}

// Stopped by SIGTERM or SIGINT at any moment, with standard output a pipe
// read as it comes, the batch leaves whole lines only, those of the files
// done in order, then a summary that says it was stopped; it ends by the
// signal, as a program stopped so does.
TEST_F(Batch, StoppedBatchWritesWholeLinesAndSaysSo)
{
    std::string big = dir.write("big.json", manyTriangles());
    std::mt19937 random(21);
    for (int round = 0; round < 12; ++round) {
        int signal = round % 2 ? SIGINT : SIGTERM;
        auto delay = std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 250)(random));
        SCOPED_TRACE(std::string(strsignal(signal)) + " " + std::to_string(delay.count()) + " ms after the first byte");
        int out[2], err[2];
        ASSERT_EQ(::pipe(out), 0);
        ASSERT_EQ(::pipe(err), 0);
        pid_t child = fork();
        if (child == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
            // The report's first layout lists every index: lines of some hundred kilobytes.
            std::vector<std::string> args = {WEXTOOLS_CLI_PATH,  "batch", "TrovaFace", "--jobs", "3",
                                             "--format-version", "1"};
            for (int i = 0; i < 80; ++i) args.push_back(big);
            std::vector<char *> argv;
            for (std::string &arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(WEXTOOLS_CLI_PATH, argv.data());
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        std::string lines, summary;
        char buffer[1 << 16];
        ssize_t got = ::read(out[0], buffer, sizeof buffer);
        ASSERT_GT(got, 0);
        lines.append(buffer, size_t(got));
        std::this_thread::sleep_for(delay);
        ::kill(child, signal);
        while ((got = ::read(out[0], buffer, sizeof buffer)) > 0) lines.append(buffer, size_t(got));
        while ((got = ::read(err[0], buffer, sizeof buffer)) > 0) summary.append(buffer, size_t(got));
        close(out[0]);
        close(err[0]);
        EXPECT_EQ(clitest::waitCli(child, 60), 128 + signal);

        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), '\n');
        size_t count = 0;
        std::istringstream in(lines);
        for (std::string line; std::getline(in, line); ++count) {
            EXPECT_TRUE(json::accept(line)) << "line " << count << " is cut: " << line.size() << " bytes";
        }
        EXPECT_EQ(summary, "wextools: stopped by SIG" + std::string(sigabbrev_np(signal)) + " after " +
                               std::to_string(count) + " of 80 files: " + std::to_string(count) +
                               " found, 0 clean, 0 empty, 0 error, 0 failed\n");
    }
}

// More workers than the open files allow: as many as they allow are
// started, which is said once, and every file gets its line; where not even
// the module's first trial can be started, the run fails with exit status 1
// and one line.
TEST_F(Batch, WorkersAsManyAsTheOpenFileLimitAllows)
{
    // Room for a few workers only (three descriptors each, and four more as
    // a file's check starts): the next is refused as the first ones start,
    // long before they can have checked all 60 files of many polygons each.
    std::string slow = dir.write("slow.json", manyTriangles());
    std::vector<std::string> args = {"batch", "TrovaFace", "--jobs", "100"};
    for (int i = 0; i < 60; ++i) args.push_back("slow.json");
    clitest::Launch launch;
    launch.cwd = dir.path("");
    launch.openFileLimit = 16;
    Lines lines = parse(runCli(args, launch));
    EXPECT_EQ(lines.status, 3);
    EXPECT_EQ(lines.records.size(), 60u);
    std::istringstream summary(lines.summary);
    std::string first, last;
    std::getline(summary, first);
    std::getline(summary, last);
    EXPECT_EQ(first.rfind("wextools: ", 0), 0u) << first;
    EXPECT_NE(first.find(" workers at once instead of 60, as many as the system allows (Too many open files)"),
              std::string::npos)
        << first;
    EXPECT_EQ(last, "wextools: 60 files: 60 found, 0 clean, 0 empty, 0 error, 0 failed");

#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers need file descriptors of their own";
#endif
    // Room for not one process of the module's, not even the one that tries it first.
    launch.openFileLimit = 4;
    Lines none = parse(runCli({"batch", "TrovaFace", "clean.json", "irregular.json"}, launch));
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(none.records.empty());
    EXPECT_EQ(none.summary, "wextools: " + std::string(WEXTOOLS_MODULE_PATH) +
                                ": cannot start a process for the module: Too many open files\n");
}

// However the batch is stopped, by a signal it catches or by SIGKILL, its
// workers end with it, even those stuck in a command that never returns.
TEST_F(Batch, StoppedBatchLeavesNoWorkerBehind)
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        pid_t parent = clitest::startCli(
            {"batch", "Spin", "--module", WEXTOOLS_BREACHING_MODULE_PATH, "--jobs", "3", clean, irregular, layered});
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (clitest::processesNaming(dir.path("")).size() < 7 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The batch, the three processes it starts the checks from, and a check of each.
        EXPECT_EQ(clitest::processesNaming(dir.path("")).size(), 7u);
        ::kill(parent, signal);
        EXPECT_EQ(clitest::waitCli(parent, 20), 128 + signal);
        deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!clitest::processesNaming(dir.path("")).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::vector<pid_t> left = clitest::processesNaming(dir.path(""));
        EXPECT_EQ(left.size(), 0u);
        for (pid_t worker : left) ::kill(worker, SIGKILL);  // so that a failure leaves none either
    }
}

TEST_F(Batch, BadCommandLineWritesNoLine)
{
    const std::vector<std::vector<std::string>> cases = {
        {"Sel_IrregulaPol"},                     // no file
        {"TrovaFoo", "clean.json"},              // no such command
        {"TrovaFace,,TrovaSubP", "clean.json"},  // an empty name
        {"TrovaFace", "--list", "missing.txt"},  // a list that cannot be read
        {"TrovaFace", "--layers", "x", "clean.json"},
        {"TrovaFace", "--jobs", "0x10", "clean.json"},  // numbers are decimal
        {"TrovaFace", "--jobs", "4097", "clean.json"},
        {"TrovaFace", "--shard", "3/2", "clean.json"},  // K past N
        {"TrovaFace", "--shard", "2", "clean.json"},    // no N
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
TEST_F(Batch, ProgressLineOnATerminal)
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
    EXPECT_EQ(shown.rfind("\rchecked 0 of 2 files: 0 found, 0 error, 0 failed", 0), 0u) << shown;
    EXPECT_NE(shown.find("\r\033[Kwextools: 2 files: 1 found, 1 clean, 0 empty, 0 error, 0 failed\r\n"),
              std::string::npos)
        << shown;
    EXPECT_EQ(parse(clitest::Outcome{0, clitest::readFile(out), ""}).records.size(), 2u);
}

}  // namespace

// Bad input stops wextools with one clear line on standard error, exit
// status 2 and nothing written; a module that cannot be loaded gives 1.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "cli/outputs/nearest_name.h"
#include "cli_process.h"
#include "sim/sim.h"

namespace {

using clitest::runCli;

const char *const squareMesh = R"({
  "points": [[0,0,0],[1,0,0],[1,1,0],[0,1,0]],
  "polygons": [{"vertices": [0,1,2,3], "type": "FACE", "surface": null, "part": null, "color": null}],
  "selection": {"points": [], "polygons": [], "edges": []}
})";

struct ErrorCase {
    std::vector<std::string> args;  // after "run MESH"
    int status;
    const char *message;  // the whole of standard error
};

const ErrorCase errorCases[] = {
    {{"TrovaFace", "--select-points", "1,x"},
     2,
     "wextools: --select-points: \"x\" is not an index (use indices and ranges: 0,4,10-19)\n"},
    {{"TrovaFace", "--select-polygons", "3-1"},
     2,
     "wextools: --select-polygons: \"3-1\" is a range that runs backwards\n"},
    {{"TrovaFace", "--select-polygons", "0,1"},
     2,
     "wextools: --select-polygons: polygon 1 does not exist (the mesh has 1 polygon)\n"},
    {{"TrovaFace", "--select-points", "4"},
     2,
     "wextools: --select-points: point 4 does not exist (the mesh has 4 points)\n"},
    // A range is bounded by the mesh before it is spelled out.
    {{"TrovaFace", "--select-points", "2-4294967295"},
     2,
     "wextools: --select-points: point 4 does not exist (the mesh has 4 points)\n"},
    {{"TrovaFace", "--select-edges", "0-2"}, 2, "wextools: --select-edges: no polygon has the edge 0-2\n"},
    {{"TrovaFace", "--select-edges", "0-1,3"},
     2,
     "wextools: --select-edges: \"3\" is not an edge (use point index pairs: 0-1,4-7)\n"},
    {{"TrovaFace", "--select-edges", "2-2"},
     2,
     "wextools: --select-edges: \"2-2\" joins a point to itself, which makes no edge\n"},
    {{"TrovaFace", "TrovaFoo"},
     2,
     "wextools: unknown command \"TrovaFoo\" (the module has TrovaSurf, TrovaPart, TrovaColor, TrovaFace, "
     "TrovaSubP, Sel_IrregulaPol, RandomDeSel, DeSelectsAll, DeSelectsCur)\n"},
    {{"RandomDeSel", "--dialog", "type:5,press:13"},
     2,
     "wextools: --dialog: \"press:13\" is not a dialog step (type:N, silent:N, key:K, accept, cancel)\n"},
    {{"RandomDeSel", "--dialog", "key:return"},
     2,
     "wextools: --dialog: \"return\" is not a key (a code such as 13, enter, tab, escape, or one character)\n"},
    {{"RandomDeSel", "--answer", "five"}, 2, "wextools: --answer: \"five\" is not a whole number\n"},
    {{"TrovaFace", "--mode", "faces"},
     2,
     "wextools: --mode: \"faces\" is not a selection mode (points, polygons, volume, edges)\n"},
    {{"TrovaFace", "--host-build", "4096"}, 2, "wextools: --host-build: 4096 is out of range (0 to 4095)\n"},
    // Every number of the command line is decimal.
    {{"TrovaFace", "--host-build", "0x10"}, 2, "wextools: --host-build: \"0x10\" is not a whole number\n"},
    {{"TrovaFace", "--host-major", "0x1"}, 2, "wextools: --host-major: \"0x1\" is not a whole number\n"},
    {{"TrovaFace", "--layer", "1"}, 2, "wextools: --layer: the mesh has no layer 1 (its layers: 0)\n"},
    {{"TrovaFace", "--view", "back"}, 2, "wextools: --view: \"back\" is not a view (front, top, side)\n"},
    {{"TrovaFace", "--picture", "out.gif"}, 2, "wextools: --picture: \"out.gif\" must end in .png or .svg\n"},
    // Options that would do nothing beside the others.
    {{"TrovaFace", "--view", "top"},
     2,
     "wextools: --view: sets the view of --picture, which is not given; add --picture FILE.png or leave --view "
     "out\n"},
    {{"TrovaSurf", "--no-product-info", "--host-build", "2000"},
     2,
     "wextools: --host-build: does nothing with --no-product-info, which takes the host's product word (its build "
     "and major version) away; give one of them\n"},
    {{"DeSelectsAll", "--host-major", "8", "--no-product-info"},
     2,
     "wextools: --host-major: does nothing with --no-product-info, which takes the host's product word (its build "
     "and major version) away; give one of them\n"},
    {{"TrovaFace", "--format-version", "1"},
     2,
     "wextools: --format-version: sets the layout of the JSON report, which --json asks for; add --json or leave "
     "--format-version out\n"},
    {{"TrovaFace", "--json", "--format-version", "3"},
     2,
     "wextools: --format-version: 3 is not a layout of the report (1 to 2)\n"},
    {{"TrovaFace", "--answer", "3"},
     2,
     "wextools: --answer, --cancel, --dialog: 1 answer for 0 dialogs the run opened; an answer no dialog takes does "
     "nothing (RandomDeSel opens one, outside volume mode)\n"},
    {{"RandomDeSel", "--mode", "volume", "--cancel"},
     2,
     "wextools: --answer, --cancel, --dialog: 1 answer for 0 dialogs the run opened; an answer no dialog takes does "
     "nothing (RandomDeSel opens one, outside volume mode)\n"},
    {{"RandomDeSel", "--answer", "1", "--dialog", "accept"},
     2,
     "wextools: --answer, --cancel, --dialog: 2 answers for 1 dialog the run opened; an answer no dialog takes does "
     "nothing (RandomDeSel opens one, outside volume mode)\n"},
    {{"TrovaFace", "--module", "/nonexistent/wextools.so"}, 1, nullptr},
};

void PrintTo(const ErrorCase &c, std::ostream *out) { *out << testing::PrintToString(c.args); }

class Errors : public testing::TestWithParam<ErrorCase> {};

TEST_P(Errors, StopsWithOneLineAndNothingWritten)
{
    clitest::ScratchDir dir;
    std::string mesh = dir.write("square.json", squareMesh);
    std::vector<std::string> args = {"run", mesh};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    args.insert(args.end(), {"--save", dir.path("saved.json")});
    clitest::Outcome outcome = runCli(args, dir.path(""));
    EXPECT_EQ(outcome.status, GetParam().status);
    if (GetParam().message) {
        EXPECT_EQ(outcome.err, GetParam().message);
    } else {
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_NE(outcome.err.find("/nonexistent/wextools.so: cannot load the module"), std::string::npos);
    }
    EXPECT_EQ(outcome.out, "");
    EXPECT_FALSE(std::filesystem::exists(dir.path("saved.json")));
}

INSTANTIATE_TEST_SUITE_P(Run, Errors, testing::ValuesIn(errorCases));

TEST(Errors, BadMeshFileIsNamed)
{
    clitest::ScratchDir dir;
    std::string mesh = dir.write("broken.json", R"({"points": [[0,0,0]], "polygons": [)");
    clitest::Outcome outcome = runCli({"run", mesh, "TrovaFace"});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err.rfind("wextools: " + mesh, 0), 0u) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    EXPECT_EQ(outcome.out, "");

    outcome = runCli({"info", dir.path("missing.json")});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err.rfind("wextools: " + dir.path("missing.json"), 0), 0u) << outcome.err;
}

// The host's object format holds at most 1023 vertices per polygon.
TEST(Errors, MeshThatCannotBeSavedIsBadInput)
{
    clitest::ScratchDir dir;
    std::string points, vertices;
    for (int i = 0; i < 1100; ++i) {
        if (i) points += ',', vertices += ',';
        points.append("[").append(std::to_string(i)).append(",0,0]");
        vertices.append(std::to_string(i));
    }
    std::string mesh =
        dir.write("wide.json", "{\"points\": [" + points + "], \"polygons\": [{\"vertices\": [" + vertices + "]}]}");
    clitest::Outcome outcome = runCli({"run", mesh, "TrovaFace", "--save", dir.path("wide.lwo")});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    EXPECT_NE(outcome.err.find("1023"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_FALSE(std::filesystem::exists(dir.path("wide.lwo")));
}

// An empty file name (an unset variable in a script) is refused as any
// other bad value is, instead of writing or reading nothing.
TEST(Errors, EmptyFileNameIsRefused)
{
    clitest::ScratchDir dir;
    std::string mesh = dir.write("square.json", squareMesh);
    const struct {
        std::vector<std::string> args;
        const char *option;
    } cases[] = {
        {{"run", mesh, "TrovaFace", "--save", ""}, "--save"},
        {{"run", mesh, "TrovaFace", "--picture", ""}, "--picture"},
        {{"run", mesh, "TrovaFace", "--module", ""}, "--module"},
        {{"list", "--module", ""}, "--module"},
        {{"batch", "TrovaFace", "--list", ""}, "--list"},
        {{"batch", "TrovaFace", mesh, "--module", ""}, "--module"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        clitest::Outcome outcome = runCli(c.args, dir.path(""));
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err, "wextools: " + c.args[0] + ": " + c.option +
                                   ": an empty name; name a file (see wextools help " + c.args[0] + ")\n");
        EXPECT_EQ(outcome.out, "");
    }
}

// Only a regular file is a module file: a pipe (which would hold the
// program in open() until a writer came), a device and a folder are each
// refused at once in one line.
TEST(Errors, ModuleThatIsNoRegularFileIsRefused)
{
    clitest::ScratchDir dir;
    std::string mesh = dir.write("square.json", squareMesh);
    std::string pipe = dir.path("pipe.so");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        std::string module;
        const char *says;
    } cases[] = {{pipe, "not a regular file (a pipe, a device or a socket), which is no module file"},
                 {"/dev/zero", "not a regular file (a pipe, a device or a socket), which is no module file"},
                 {dir.path(""), "cannot read the file: Is a directory"}};
    for (const auto &c : cases) {
        for (const std::vector<std::string> &args : {std::vector<std::string>{"list", "--module", c.module},
                                                     {"run", mesh, "TrovaFace", "--module", c.module},
                                                     {"batch", "TrovaFace", mesh, "--module", c.module}}) {
            SCOPED_TRACE(testing::PrintToString(args));
            clitest::Launch launch;
            launch.deadlineSeconds = 20;
            clitest::Outcome outcome = runCli(args, launch);
            EXPECT_EQ(outcome.status, 1);
            EXPECT_EQ(outcome.err, "wextools: " + c.module + ": cannot load the module: " + c.says + "\n");
            EXPECT_EQ(outcome.out, "");
        }
    }
}

// The little-endian number of width bytes at offset.
uint64_t numberAt(const std::string &bytes, size_t offset, size_t width)
{
    uint64_t value = 0;
    for (size_t i = width; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes.at(offset + i));
    return value;
}

// The module file with one byte turned over (XOR 0xFF), in a place found
// from its own headers: the dynamic segment's address in memory, or the
// size of the GNU symbol hash's bloom filter (which must be a power of two).
std::string editedModule(const clitest::ScratchDir &dir, const std::string &edit)
{
    std::string bytes = clitest::readFile(WEXTOOLS_MODULE_PATH);
    size_t table = numberAt(bytes, 32, 8), entries = numberAt(bytes, 56, 2);
    size_t dynamic = 0, dynamicAt = 0;
    for (size_t i = 0; i < entries; ++i) {
        size_t entry = table + i * 56;
        if (numberAt(bytes, entry, 4) == 2) dynamic = entry, dynamicAt = numberAt(bytes, entry + 8, 8);
    }
    size_t at = dynamic + 16 + 2;  // the third byte of the dynamic segment's address
    if (edit == "hash") {
        // DT_GNU_HASH gives the table's address, which is its offset in the first segment.
        for (size_t tag = dynamicAt; numberAt(bytes, tag, 8) != 0; tag += 16)
            if (numberAt(bytes, tag, 8) == 0x6ffffef5) at = numberAt(bytes, tag + 8, 8) + 8;
    }
    bytes[at] = static_cast<char>(bytes[at] ^ 0xFF);
    return dir.write(edit + ".so", bytes);
}

// A module file whose headers pass the header check but crash the system's
// loader, or stop it with its own assertion, or whose start-up never
// returns, is tried in a process of its own: its end is one line naming the
// file, exit status 1, in every subcommand that loads it. So is a fault in
// the later load (or unload) that runs the commands, in a process of its
// own too, after a trial that went well; batch tells it as the file's.
TEST(Errors, ModuleThatEndsTheLoaderIsReportedInOneLine)
{
    clitest::ScratchDir dir;
    std::string mesh = dir.write("square.json", squareMesh);
    const struct {
        std::string module;
        std::string says;
        bool quick;          // else batch alone, for a case that takes its time
        bool later = false;  // in the load or unload that runs the commands: not list's, and batch's file's
    } cases[] = {
        {editedModule(dir, "dynamic"), "cannot load the module: loading it ended its process by SIGSEGV", true},
        {editedModule(dir, "hash"),
         "cannot load the module: loading it ended its process with exit status 127 (the system's loader said: "
         "Inconsistency detected by ld.so: ",
         true},
        {WEXTOOLS_STUCK_MODULE_PATH, "cannot load the module: loading it took longer than 10 seconds, and was stopped",
         false},
        // Faults in the second load only, after a trial that went well.
        {dir.write("second.so", clitest::readFile(WEXTOOLS_SECOND_LOAD_MODULE_PATH)),
         "cannot load the module: loading it ended its process by SIGSEGV", true, true},
        // Faults in the second unload only: its shut-down the second time.
        {dir.write("unload.so", clitest::readFile(WEXTOOLS_SECOND_UNLOAD_MODULE_PATH)),
         "unloading the module (its shut-down and its library's end) ended its process by SIGSEGV", true, true},
    };
    for (const auto &c : cases) {
        std::string error;
        EXPECT_EQ(sim::inspectModuleFile(c.module, error), sim::ModuleFileKind::Loadable) << error;
        std::string command = c.later ? "Nothing" : "TrovaFace";
        std::vector<std::vector<std::string>> runs = {{"batch", command, mesh, "--module", c.module}};
        if (c.quick) runs.push_back({"run", mesh, command, "--module", c.module});
        if (c.quick && !c.later) runs.push_back({"list", "--module", c.module});
        for (const std::vector<std::string> &args : runs) {
            SCOPED_TRACE(testing::PrintToString(args));
            std::filesystem::remove(c.module + ".loaded");  // the second-load modules' mark
            clitest::Launch launch;
            launch.deadlineSeconds = 30;
            clitest::Outcome outcome = runCli(args, launch);
            EXPECT_EQ(outcome.status, 1);
            EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
            if (c.later && args[0] == "batch") {
                EXPECT_NE(outcome.out.find("\"status\":\"failed\",\"error\":\"" + mesh +
                                           ": the check ended abnormally (" + c.says),
                          std::string::npos)
                    << outcome.out;
            } else {
                EXPECT_EQ(outcome.err.rfind("wextools: " + c.module + ": " + c.says, 0), 0u) << outcome.err;
                EXPECT_EQ(outcome.out, "");
            }
        }
    }
}

TEST(Errors, BadCommandLineGivesStatusTwo)
{
    for (const std::vector<std::string> &args : {std::vector<std::string>{},
                                                 {"run"},
                                                 {"run", "mesh.json"},
                                                 {"paint", "mesh.json"},
                                                 {"run", "m", "X", "--bogus"}}) {
        clitest::Outcome outcome = runCli(args);
        EXPECT_EQ(outcome.status, 2) << testing::PrintToString(args);
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    }
}

struct MistakeCase {
    std::vector<std::string> args;  // run in a folder holding square.json and other.lwo
    const char *message;            // the whole of standard error
};

// Each mistake a new user makes is answered in one line with the fix: the
// nearest name, the right form, the help to read.
const MistakeCase mistakeCases[] = {
    {{"run", "square.json", "TrovaFace", "--jsn"},
     "wextools: run: --jsn is not an option of run; did you mean --json? (see wextools help run)\n"},
    {{"run", "square.json", "TrovaFace", "--pictur", "x.png"},
     "wextools: run: --pictur is not an option of run; did you mean --picture? (see wextools help run)\n"},
    {{"run", "--vieww=top", "square.json", "TrovaFace"},
     "wextools: run: --vieww is not an option of run; did you mean --view? (see wextools help run)\n"},
    {{"info", "square.json", "--answer", "3"},
     "wextools: info: --answer is an option of run and batch, not of info (see wextools help info)\n"},
    {{"list", "--frobnicate"}, "wextools: list: --frobnicate is not an option of list (see wextools help list)\n"},
    {{"-V"}, "wextools: -V is not an option of wextools; did you mean --version? (see wextools help)\n"},
    {{"--json", "run", "square.json", "TrovaFace"},
     "wextools: --json is an option of list, info, run and validate, given before the subcommand: put it after the "
     "subcommand, as in wextools run MESH COMMAND [COMMAND...] --json (see wextools help run)\n"},
    {{"rnu", "square.json", "TrovaFace"},
     "wextools: \"rnu\" is not a wextools command (the commands: list, info, run, batch, serve, validate, help); did "
     "you mean "
     "\"run\"? (see wextools help run)\n"},
    {{"bach", "TrovaFace", "square.json"},
     "wextools: \"bach\" is not a wextools command (the commands: list, info, run, batch, serve, validate, help); did "
     "you mean "
     "\"batch\"? (see wextools help batch)\n"},
    {{"run", "square.json"},
     "wextools: run: no COMMAND given; the form is wextools run MESH COMMAND [COMMAND...] (see wextools help run)\n"},
    {{"info", "square.json", "other.lwo"},
     "wextools: info: \"other.lwo\" is more than info takes; the form is wextools info MESH [--layers L] [--json] "
     "(see wextools help info)\n"},
    {{"run", "square.json", "trovaface"},
     "wextools: unknown command \"trovaface\"; did you mean \"TrovaFace\"? (the module has TrovaSurf, TrovaPart, "
     "TrovaColor, TrovaFace, TrovaSubP, Sel_IrregulaPol, RandomDeSel, DeSelectsAll, DeSelectsCur)\n"},
    {{"run", "square.json", "Sel_IregulaPol"},
     "wextools: unknown command \"Sel_IregulaPol\"; did you mean \"Sel_IrregulaPol\"? (the module has TrovaSurf, "
     "TrovaPart, TrovaColor, TrovaFace, TrovaSubP, Sel_IrregulaPol, RandomDeSel, DeSelectsAll, DeSelectsCur)\n"},
    {{"run", "TrovaFace", "square.json"},
     "wextools: the mesh comes first, then the commands: wextools run square.json TrovaFace (see wextools help "
     "run)\n"},
    {{"run", "square.json", "other.lwo", "TrovaFace"},
     "wextools: run checks one mesh; for several files, batch: wextools batch TrovaFace square.json other.lwo (see "
     "wextools help batch)\n"},
    {{"run", "square.json", "TrovaFace", "Sel_IrregulaPol", "other.lwo"},
     "wextools: run checks one mesh; for several files, batch: wextools batch TrovaFace,Sel_IrregulaPol square.json "
     "other.lwo (see wextools help batch)\n"},
    {{"batch", "square.json", "TrovaFace", "other.lwo"},
     "wextools: batch: the commands come first, then the files: wextools batch TrovaFace square.json other.lwo (see "
     "wextools help batch)\n"},
    {{"batch", "square.json", "other.lwo"},
     "wextools: batch: \"square.json\" is a mesh file, not a command: the form is wextools batch "
     "COMMAND[,COMMAND...] FILE... (see wextools help batch)\n"},
    // Every number of the command line is decimal: serve's too.
    {{"serve", "square.json", "--port", "0x10"}, "wextools: --port: \"0x10\" is not a whole number\n"},
    {{"serve", "square.json", "--rate", "0x10"}, "wextools: --rate: \"0x10\" is not a whole number\n"},
    {{"serve", "square.json", "--port", "65536"}, "wextools: --port: \"65536\" is out of range (0 to 65535)\n"},
};

// The nearest name: the same but for case first, then fewest edits (a swap
// of neighbours is one) within a third of the word, then the one name the
// word begins; nothing when two are as near.
TEST(NearestName, FindsWhatAMistypedWordMeant)
{
    const std::vector<std::string> names = {"json", "jobs", "view", "version", "TrovaFace", "TrovaSubP"};
    const std::pair<const char *, std::optional<std::string>> cases[] = {
        {"trovaface", "TrovaFace"},
        {"TROVASUBP", "TrovaSubP"},
        {"TrovaFcae", "TrovaFace"},
        {"jsn", "json"},
        {"jsno", "json"},
        {"vers", "version"},
        {"vi", "view"},
        {"v", std::nullopt},
        {"jo", "jobs"},
        {"x", std::nullopt},
        {"paint", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[word, nearest] : cases) EXPECT_EQ(cli::nearestName(word, names), nearest) << word;
}

void PrintTo(const MistakeCase &c, std::ostream *out) { *out << testing::PrintToString(c.args); }

class Mistakes : public testing::TestWithParam<MistakeCase> {};

TEST_P(Mistakes, AnsweredInOneLineWithTheFix)
{
    clitest::ScratchDir dir;
    dir.write("square.json", squareMesh);
    dir.write("other.lwo", "");
    clitest::Outcome outcome = runCli(GetParam().args, dir.path(""));
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, GetParam().message);
    EXPECT_EQ(outcome.out, "");
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Mistakes, testing::ValuesIn(mistakeCases));

}  // namespace

namespace {

// A module that leaves an edit session open: the report lists the breach,
// standard error says so, and the exit status is 1; the JSON report keeps
// its keys and the breach goes to standard error.
TEST(Errors, BreachOfTheHostsRulesIsReportedWithStatusOne)
{
    clitest::ScratchDir dir;
    std::string mesh = dir.write("square.json", squareMesh);
    std::vector<std::string> args = {"run", mesh, "LeaveSessionOpen", "--module", WEXTOOLS_BREACHING_MODULE_PATH};
    clitest::Outcome text = runCli(args);
    EXPECT_EQ(text.status, 1);
    EXPECT_NE(text.out.find("LeaveSessionOpen: result 0\n  no host commands, messages or dialogs\n  BREACH: "),
              std::string::npos)
        << text.out;
    EXPECT_EQ(text.err, "wextools: the module broke the host's rules (see the report)\n");

    args.push_back("--json");
    clitest::Outcome json = runCli(args);
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.out.find("BREACH"), std::string::npos);
    EXPECT_NE(json.err.find("wextools: LeaveSessionOpen broke a host rule: "), std::string::npos) << json.err;
}

}  // namespace

// The conventions of the command line: --version, help, an unknown
// subcommand, what --save refuses, and a module file built for Windows; and
// the include arrows between the program's folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "cli_process.h"

namespace {

using clitest::runCli;

size_t lineCount(const std::string &text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(Conventions, VersionIsTheProjectVersion)
{
    clitest::Outcome outcome = runCli({"--version"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(std::regex_match(outcome.out, std::regex("wextools [0-9]+(\\.[0-9]+)+\n"))) << outcome.out;
}

// wextools help COMMAND is COMMAND --help; each lists its options, gives an
// example and the exit statuses.
TEST(Conventions, EverySubcommandHasHelpWithAnExampleAndExitStatuses)
{
    clitest::Outcome top = runCli({"help"});
    EXPECT_EQ(top.status, 0);
    EXPECT_NE(top.out.find("Usage: wextools [OPTIONS] SUBCOMMAND"), std::string::npos) << top.out;
    for (const char *name : {"list", "info", "run", "batch", "serve", "validate", "help"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(top.out.find(std::string("  ") + name + " "), std::string::npos);
        clitest::Outcome help = runCli({"help", name});
        clitest::Outcome flag = runCli({name, "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out, flag.out);
        EXPECT_NE(help.out.find(std::string("Usage: wextools ") + name), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("Options:"), std::string::npos);
        EXPECT_NE(help.out.find(std::string("Example:\n  wextools ") + name + " "), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("Exit status:\n  0  "), std::string::npos) << help.out;
    }
}

struct UnknownCase {
    std::vector<std::string> args;
    const char *message;  // the whole of standard error
};

const UnknownCase unknownCases[] = {
    {{"rnu", "mesh.json"},
     "wextools: \"rnu\" is not a wextools command (the commands: list, info, run, batch, serve, validate, help); did "
     "you mean \"run\"? (see wextools help run)\n"},
    {{"paint"},
     "wextools: \"paint\" is not a wextools command (the commands: list, info, run, batch, serve, validate, help); see "
     "wextools help\n"},
    {{"TrovaFace", "mesh.json"},
     "wextools: \"TrovaFace\" is not a wextools command (the commands: list, info, run, batch, serve, validate, help); "
     "to run a command of the module: wextools run MESH TrovaFace (see wextools help run)\n"},
    {{"help", "paint"},
     "wextools: help: \"paint\" is not a wextools command (the commands: list, info, run, batch, "
     "serve, validate, help); see wextools help\n"},
};

TEST(Conventions, UnknownSubcommandIsNamedWithAHint)
{
    for (const UnknownCase &c : unknownCases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        clitest::Outcome outcome = runCli(c.args);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err, c.message);
        EXPECT_EQ(outcome.out, "");
    }
}

// OBJ is read, not written: --save refuses it, and any other extension but
// .json and .lwo, before anything runs.
TEST(Conventions, SaveRefusesWhatItCannotWrite)
{
    clitest::ScratchDir dir;
    std::string mesh =
        dir.write("square.json", R"({"points": [[0,0,0],[1,0,0],[1,1,0]], "polygons": [{"vertices": [0,1,2]}]})");
    for (const char *name : {"out.obj", "out.OBJ", "out.txt", "out"}) {
        SCOPED_TRACE(name);
        clitest::Outcome outcome = runCli({"run", mesh, "TrovaFace", "--save", dir.path(name)});
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(lineCount(outcome.err), 1u) << outcome.err;
        EXPECT_EQ(outcome.err.rfind("wextools: --save: ", 0), 0u) << outcome.err;
        EXPECT_NE(outcome.err.find("name it .json"), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out, "");
        EXPECT_FALSE(std::filesystem::exists(dir.path(name)));
    }
}

// A module file that cannot run here is refused by list and run alike in
// one line, from its headers: one that begins as every Windows DLL does
// gets a hint, not the loader's complaint about its header; one cut short
// is refused before the system's loader, which dies of a bus error on such
// a file, is given it.
struct ForeignModuleCase {
    const char *name;
    const char *file;
    std::string bytes;
    std::string line;  // after "wextools: FILE: "
    bool whole;        // the line is all of it, not its beginning
};

TEST(Conventions, ModuleThatCannotRunHereIsRefusedInOneLine)
{
    const std::string built = clitest::readFile(WEXTOOLS_MODULE_PATH);
    const ForeignModuleCase cases[] = {
        {"a Windows DLL", "wextools.p", std::string("MZ\x90\0\3\0\0\0", 8) + std::string(120, '\0'),
         "a module file built for Windows, for the host to load; on this system wextools runs the one built beside "
         "it (wextools.so, the default)\n",
         true},
        {"cut short", "cut.so", built.substr(0, built.size() / 3), "cannot load the module: cut short: ", false},
    };
    clitest::ScratchDir dir;
    std::string mesh =
        dir.write("square.json", R"({"points": [[0,0,0],[1,0,0],[1,1,0]], "polygons": [{"vertices": [0,1,2]}]})");
    for (const ForeignModuleCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string module = dir.write(c.file, c.bytes);
        const std::string line = "wextools: " + module + ": " + c.line;
        for (const std::vector<std::string> &args :
             {std::vector<std::string>{"list", "--module", module}, {"run", mesh, "TrovaFace", "--module", module}}) {
            clitest::Outcome outcome = runCli(args);
            EXPECT_EQ(outcome.status, 1);
            EXPECT_EQ(lineCount(outcome.err), 1u) << outcome.err;
            if (c.whole) {
                EXPECT_EQ(outcome.err, line);
            } else {
                EXPECT_EQ(outcome.err.rfind(line, 0), 0u) << outcome.err;
            }
        }
    }
}

// The program's folders include downwards only: the front the others, the
// server and the validator the running and the outputs, the running the
// outputs, the outputs none of the others, and the child processes the
// module runs in, which all of them but the outputs use, nothing of them;
// cli/failures.h is every folder's.
TEST(Conventions, ProgramFoldersIncludeOnlyTheFoldersBelow)
{
    const std::pair<const char *, std::set<std::string>> folders[] = {
        {"front", {"failures.h", "front", "serve", "validate", "running", "outputs", "children"}},
        {"serve", {"failures.h", "serve", "running", "outputs", "children"}},
        {"validate", {"failures.h", "validate", "running", "outputs", "children"}},
        {"running", {"failures.h", "running", "outputs", "children"}},
        {"outputs", {"failures.h", "outputs"}},
        {"children", {"failures.h", "children"}},
    };
    const std::regex include(R"re(#include "cli/([a-z_]+(\.h)?))re");
    for (const auto &[folder, allowed] : folders) {
        size_t files = 0;
        for (const auto &entry :
             std::filesystem::directory_iterator(std::string(WEXTOOLS_SOURCE_DIR "/cli/") + folder)) {
            std::ifstream in(entry.path());
            ++files;
            for (std::string line; std::getline(in, line);) {
                std::smatch m;
                if (std::regex_search(line, m, include)) {
                    EXPECT_TRUE(allowed.count(m[1])) << entry.path().string() << ": " << line;
                }
            }
        }
        EXPECT_GT(files, 0u) << folder;
    }
}

}  // namespace

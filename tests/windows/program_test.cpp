// wextools.exe under Wine, as a Windows user runs it: the outputs of the
// Linux program on the samples byte for byte, names outside ASCII typed
// and shown back, whole-file writes that a kill at any moment leaves whole,
// and one line for what the Windows program does not do yet.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "sysdeps/names.h"
#include "tests/cli/same_outputs.h"
#include "tests/support/temp_folder.h"
#include "tests/windows/program_process.h"

namespace {

namespace fs = std::filesystem;

const std::string samples = WEXTOOLS_SOURCE_DIR "/examples";

// What readAll gives for a file that cannot be opened, which no file's bytes are here.
const char *const cannotOpen = "[the file cannot be opened]";

std::string readAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return cannotOpen;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file as a process that has just ended left it: Wine closes an ended
// process's handles a moment after the end, and one that shared nothing
// keeps the file from being opened until then.
std::string readLeftBy(const fs::path &path)
{
    std::string text = readAll(path);
    for (int i = 0; i < 200 && text == cannotOpen; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        text = readAll(path);
    }
    if (text == cannotOpen) {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        text += " (Windows error " + std::to_string(error) + ")";
    }
    return text;
}

void writeAll(const fs::path &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

size_t lineCount(const std::string &text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// The module beside the program, as the program names it (Windows' own
// separators, as GetModuleFileNameW gives its folder).
std::string defaultModule()
{
    std::string path = WEXTOOLS_MODULE_PATH;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

TEST(WindowsProgram, GivesTheLinuxProgramsOutputsOnTheSamples)
{
    std::vector<sameoutputs::Case> cases = sameoutputs::readCases();
    ASSERT_FALSE(cases.empty());
    for (const sameoutputs::Case &c : cases)
        sameoutputs::checkCase(
            c,
            [](const std::vector<std::string> &args, const std::string &folder) {
                wintest::Outcome outcome = wintest::runProgram(args, folder);
                return sameoutputs::Run{outcome.status, outcome.out, outcome.err};
            },
            defaultModule());
}

// Names as a user types them, in UTF-16 on the command line: the program
// opens the files by them, writes by them, finds them in a folder, and
// shows them back as typed, in UTF-8 where its output is not a console.
TEST(WindowsProgram, NamesOutsideAsciiAreOpenedWrittenAndShownAsTyped)
{
    support::TempFolder scratch;
    const std::string folder = "donn\xC3\xA9"
                               "es";                                      // données
    const std::string mesh = "caf\xC3\xA9-\xE7\xBD\x91\xE6\xA0\xBC.lwo";  // café-网格.lwo
    const fs::path where = fs::path(scratch.path()) / sysdeps::pathOf(folder);
    fs::create_directory(where);
    fs::copy_file(samples + "/irregular.lwo", where / sysdeps::pathOf(mesh));
    const std::string other = "\xC3\xBC"
                              "ber.json";  // über.json
    fs::copy_file(samples + "/faces_patches.json", where / sysdeps::pathOf(other));
    const std::string typed = folder + "\\" + mesh;

    wintest::Outcome info = wintest::runProgram({"info", typed}, scratch.path());
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out.rfind(typed + "\n", 0), 0u) << info.out;

    const std::string saved = "r\xC3\xA9sultat.json";  // résultat.json
    wintest::Outcome run =
        wintest::runProgram({"run", "--json", typed, "Sel_IrregulaPol", "--save", saved}, scratch.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"input\": \"donn\xC3\xA9"
                           "es\\\\" +
                           mesh + "\""),
              std::string::npos)
        << run.out;
    EXPECT_TRUE(fs::is_regular_file(fs::path(scratch.path()) / sysdeps::pathOf(saved)));

    wintest::Outcome batch = wintest::runProgram({"batch", "TrovaFace", folder}, scratch.path());
    EXPECT_EQ(batch.status, 3) << batch.err;
    EXPECT_EQ(lineCount(batch.out), 2u) << batch.out;
    EXPECT_NE(batch.out.find("{\"path\":\"donn\xC3\xA9"
                             "es\\\\" +
                             mesh + "\",\"status\":\"found\""),
              std::string::npos)
        << batch.out;
    EXPECT_NE(batch.out.find("{\"path\":\"donn\xC3\xA9"
                             "es\\\\" +
                             other + "\",\"status\":\"found\""),
              std::string::npos)
        << batch.out;
    EXPECT_EQ(batch.err, "wextools: 2 files: 2 found, 0 clean, 0 empty, 0 error, 0 failed\n");
}

// Names as Windows gives them: one from the root of the drive, with either
// slash, is a name (never an option, as /name would be to a program of
// Windows' old style), and a list made on Windows ends its lines in CR LF,
// which no name ends in there.
TEST(WindowsProgram, NamesFromTheDrivesRootAndListsWithCrLfAreNames)
{
    std::string fromRoot = samples.substr(samples.find(':') + 1) + "/irregular.lwo";
    ASSERT_EQ(fromRoot.front(), '/');
    support::TempFolder scratch;  // on the drive of the samples
    wintest::Outcome info = wintest::runProgram({"info", fromRoot}, scratch.path());
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out.rfind(fromRoot + "\n", 0), 0u) << info.out;

    wintest::Outcome batch =
        wintest::runProgram({"batch", "TrovaFace", "-"}, samples, "irregular.lwo\r\nlayers.json\r\n");
    EXPECT_EQ(batch.status, 3) << batch.err;
    EXPECT_EQ(batch.out.rfind("{\"path\":\"irregular.lwo\",\"status\":\"found\"", 0), 0u) << batch.out;
    EXPECT_EQ(batch.err, "wextools: 2 files: 2 found, 0 clean, 0 empty, 0 error, 0 failed\n");
}

// What --save cannot replace is refused in one line, the old file as it was.
struct RefusedTarget {
    const char *name;
    std::function<std::string(const fs::path &folder)> make;  // the target's name, made in the folder
    const char *line;                                         // after "wextools: TARGET: "
};

TEST(WindowsProgram, SaveRefusesWhatItCannotReplaceAndKeepsTheOldFile)
{
    const RefusedTarget cases[] = {
        {"a read-only file",
         [](const fs::path &folder) {
             writeAll(folder / "old.json", "old");
             SetFileAttributesW((folder / "old.json").c_str(), FILE_ATTRIBUTE_READONLY);
             return std::string("old.json");
         },
         "cannot write the file: Permission denied\n"},
        {"a folder",
         [](const fs::path &folder) {
             fs::create_directory(folder / "out.json");
             return std::string("out.json");
         },
         "is a folder; name a file to write\n"},
        {"a folder that is not there", [](const fs::path &) { return std::string("nowhere\\out.json"); },
         "cannot create a file in nowhere: No such file or directory\n"},
    };
    for (const RefusedTarget &c : cases) {
        SCOPED_TRACE(c.name);
        support::TempFolder scratch;
        std::string target = c.make(scratch.path());
        wintest::Outcome outcome =
            wintest::runProgram({"run", samples + "/irregular.lwo", "TrovaFace", "--save", target}, scratch.path());
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err, "wextools: " + target + ": " + c.line);
        std::error_code error;
        if (fs::is_regular_file(fs::path(scratch.path()) / target, error)) {
            EXPECT_EQ(readAll(fs::path(scratch.path()) / target), "old");
        }
        SetFileAttributesW((fs::path(scratch.path()) / target).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// An OBJ grid of side x side quads: large enough that writing it as JSON
// takes a while.
std::string gridObj(int side)
{
    std::string text;
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x <= side; ++x) text += "v " + std::to_string(x) + " " + std::to_string(y) + " 0\n";
    auto at = [&](int x, int y) { return std::to_string(y * (side + 1) + x + 1); };
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            text += "f " + at(x, y) + " " + at(x + 1, y) + " " + at(x + 1, y + 1) + " " + at(x, y + 1) + "\n";
    return text;
}

// The temporary files of writes to out.json in the folder.
std::vector<std::string> temporariesIn(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder)) {
        std::string name = sysdeps::nameOf(entry.path().filename());
        if (name.rfind(".out.json.wextools-", 0) == 0) names.push_back(name);
    }
    return names;
}

// A run ended by TerminateProcess at any moment of --save leaves the old
// file or the whole new one, never a part of either; the temporary files
// of the runs so ended are gone once a run writes the file again.
TEST(WindowsProgram, KillDuringSaveLeavesTheOldFileOrTheNewOne)
{
    support::TempFolder scratch;
    const fs::path folder = scratch.path(), target = folder / "out.json";
    writeAll(folder / "grid.obj", gridObj(500));
    const std::vector<std::string> save = {"run", "grid.obj", "TrovaFace", "--save", "out.json"};
    ASSERT_EQ(wintest::runProgram(save, folder.string()).status, 0);
    const std::string whole = readAll(target);
    ASSERT_GT(whole.size(), 1000000u);

    std::mt19937 random(20240601);
    int oldLeft = 0, newLeft = 0;
    for (int attempt = 0; attempt < 12; ++attempt) {
        SCOPED_TRACE(attempt);
        writeAll(target, "old");
        wintest::Started running(save, folder.string());
        // Once its temporary file is there, the run is writing: it ends at
        // once or a moment later, or at any moment of the run for every third.
        auto start = std::chrono::steady_clock::now();
        while (attempt % 3 != 0 && temporariesIn(folder).empty() &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(
            std::chrono::milliseconds(attempt % 3 == 1 ? 0 : random() % (attempt % 3 == 2 ? 20 : 2000)));
        running.kill();
        std::string left = readLeftBy(target);
        EXPECT_TRUE(left == "old" || left == whole) << left.size() << " bytes: " << left.substr(0, 200);
        (left == "old" ? oldLeft : newLeft) += 1;
    }
    EXPECT_GT(oldLeft, 0);  // some kill fell before the new file's place was taken
    EXPECT_EQ(wintest::runProgram(save, folder.string()).status, 0);
    EXPECT_EQ(readAll(target), whole);
    EXPECT_TRUE(temporariesIn(folder).empty()) << temporariesIn(folder).front();
}

// Standard output closed by its reader ends the run quietly, with exit
// status 2, as on Linux: Windows' own errors for it are told as EPIPE.
TEST(WindowsProgram, OutputClosedByItsReaderEndsTheRunQuietly)
{
    wintest::Outcome outcome = wintest::runWithOutputClosed(
        {"run", "--json", "--format-version", "1", samples + "/grid_selection.json", "TrovaFace"});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "");
}

// validate --reproduce runs the case on the DLL itself, in the program.
TEST(WindowsProgram, ValidateReproducesACaseOnTheDllItself)
{
    wintest::Outcome outcome = wintest::runProgram({"validate", WEXTOOLS_MODULE_PATH, "--reproduce", "TrovaSurf:3"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out.rfind("case TrovaSurf:3: seed 3: ", 0), 0u) << outcome.out;
}

// Pictures come out as pictures: PNG drawn by GDI+, SVG as on Linux.
TEST(WindowsProgram, DrawsPicturesAsPngAndSvg)
{
    support::TempFolder scratch;
    wintest::Outcome outcome = wintest::runProgram({"run", samples + "/grid_selection.lwo", "RandomDeSel", "--answer",
                                                    "3", "--picture", "mesh.png", "--dialog-picture", "dialog.svg"},
                                                   scratch.path());
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    std::string png = readAll(fs::path(scratch.path()) / "mesh.png");
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1A\n");
    std::string svg = readAll(fs::path(scratch.path()) / "dialog.svg");
    EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u);
    EXPECT_NE(svg.find(">Changing to<"), std::string::npos);
}

}  // namespace

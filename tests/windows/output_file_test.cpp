// The whole-file writer on Windows: a step that fails leaves the old file
// as it was and no temporary file behind, with one line naming the file,
// what was being done and why; a write that goes through keeps the old
// file's attributes.
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "files/file_error.h"
#include "files/output_file.h"
#include "sysdeps/names.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty text, which matches none of the contents these tests
// expect. Binary mode keeps CR LF from being turned into LF.
std::string readAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts folders as well as files and does not descend; the iterator leaves out "." and "..", so a
// folder with one file gives 1.
size_t filesIn(const fs::path &folder)
{
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

struct FailedStep {
    files::WriteStep step;
    const char *doing;  // in the line, after the path
};

TEST(WindowsOutputFile, AStepThatFailsLeavesTheOldFileAndNoTemporaryOne)
{
    // Write, Sync and Close share one message, so the trace below, which names the step, is what
    // tells their failures apart.
    const FailedStep cases[] = {
        {files::WriteStep::Inspect, "cannot look at the file"},
        {files::WriteStep::CreateNamed, "cannot create a file in "},
        {files::WriteStep::Write, "cannot write the file"},
        {files::WriteStep::SetAttributes, "cannot give the new file the old one's attributes"},
        {files::WriteStep::Sync, "cannot write the file"},
        {files::WriteStep::Close, "cannot write the file"},
        {files::WriteStep::Rename, "cannot replace the file"},
    };
    for (const FailedStep &c : cases) {
        SCOPED_TRACE(files::writeStepName(c.step));
        support::TempFolder folder;
        std::string target = folder.write("mesh.json", "old");
        // Zero lets a step go ahead; the error code fails the one step under test, and its text
        // must then end the line.
        auto fault = [&](files::WriteStep step) { return step == c.step ? ENOSPC : 0; };
        try {
            files::writeWholeFile(target, "new", fault);
            ADD_FAILURE() << "the write went through";
        } catch (const files::Error &error) {
            std::string line = error.what();
            // rfind from position 0 finds only a match at the very start. The CreateNamed text
            // stops after "in " because the folder comes next.
            EXPECT_EQ(line.rfind(target + ": " + c.doing, 0), 0u) << line;
            EXPECT_TRUE(line.ends_with(std::string(": ") + std::strerror(ENOSPC))) << line;
        }
        EXPECT_EQ(readAll(target), "old");
        // The one entry is the target itself, so a temporary file left behind would make it 2.
        EXPECT_EQ(filesIn(folder.path()), 1u);
    }
}

TEST(WindowsOutputFile, ANewFileAndAReplacedOneAreWholeAndTheOldAttributesStay)
{
    support::TempFolder folder;
    const std::string name = "r\xC3\xA9sultat.json";  // résultat.json
    const fs::path target = fs::path(folder.path()) / sysdeps::pathOf(name);
    files::writeWholeFile(sysdeps::nameOf(target), "first");
    EXPECT_EQ(readAll(target), "first");

    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_HIDDEN);
    // The second write replaces 5 bytes with 1,048,576, now over a file that is hidden.
    files::writeWholeFile(sysdeps::nameOf(target), std::string(1 << 20, 'x'));
    EXPECT_EQ(readAll(target), std::string(1 << 20, 'x'));
    EXPECT_NE(GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(filesIn(folder.path()), 1u);
}

}  // namespace

/*
 * Replays a case's command line on a scratch copy of the samples and compares what it produced
 * with text kept on disk. The cases come from a plain list, and the caller supplies the function
 * that runs them. Both output streams and every newly named file become pairs of name and text,
 * which are either stored or compared, so stored text has already had its module names replaced.
 */
#include "tests/cli/same_outputs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/support/temp_folder.h"

namespace sameoutputs {
namespace {

namespace fs = std::filesystem;

const fs::path folder = fs::path(WEXTOOLS_SOURCE_DIR) / "tests" / "cli" / "same_outputs";

std::string readAll(const fs::path &path)
{
    // Binary mode keeps line endings as they are, so a CRLF against LF difference shows. A file
    // that cannot be opened reads as empty text.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeAll(const fs::path &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

void replaceAll(std::string &text, const std::string &what, const std::string &with)
{
    // An empty text is found at every position, so the loop would never end.
    if (what.empty()) return;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

std::string jsonEscaped(const std::string &text)
{
    std::string escaped;
    for (char c : text) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return escaped;
}

// The module's path and name, where the system enters, as @MODULE@.
std::string withModuleNamed(std::string text, const std::string &modulePath)
{
    replaceAll(text, jsonEscaped(modulePath), "@MODULE@");
    replaceAll(text, modulePath, "@MODULE@");
    // The bare file name comes last: replaced earlier, it would break up the full path, which
    // would then no longer match and would leave its folders in the text.
    replaceAll(text, fs::path(modulePath).filename().string(), "@MODULE@");
    return text;
}

// The names of the files a folder holds.
std::set<std::string> filesIn(const fs::path &where)
{
    std::set<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(where))
        names.insert(entry.path().filename().string());
    return names;
}

}  // namespace

std::vector<Case> readCases()
{
    std::vector<Case> cases;
    std::ifstream in(folder / "cases.txt");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        Case c;
        // Words split at whitespace, so no argument can hold a space: "x 2 run a.json" gives name
        // x, status 2 and args run, a.json.
        words >> c.name >> c.status;
        for (std::string word; words >> word;) c.args.push_back(word);
        cases.push_back(std::move(c));
    }
    return cases;
}

void checkCase(const Case &c, const Runner &run, const std::string &modulePath)
{
    SCOPED_TRACE(c.name);
    support::TempFolder scratch;
    const fs::path samples = fs::path(WEXTOOLS_SOURCE_DIR) / "examples";
    for (const fs::directory_entry &entry : fs::directory_iterator(samples))
        fs::copy_file(entry.path(), fs::path(scratch.path()) / entry.path().filename());
    const std::set<std::string> before = filesIn(scratch.path());
    Run result = run(c.args, scratch.path());
    std::vector<std::pair<std::string, std::string>> outputs = {
        {c.name + ".stdout", withModuleNamed(result.out, modulePath)},
        {c.name + ".stderr", withModuleNamed(result.err, modulePath)}};
    for (const std::string &name : filesIn(scratch.path()))
        if (!before.contains(name)) outputs.emplace_back(c.name + "." + name, readAll(fs::path(scratch.path()) / name));
    const fs::path expected = folder / "expected";
    // Being set is enough, even to an empty value.
    if (std::getenv("WEXTOOLS_WRITE_LINUX_OUTPUTS") != nullptr) {
        for (const auto &[name, text] : outputs) writeAll(expected / name, text);
        return;
    }
    EXPECT_EQ(result.status, c.status) << result.err;
    for (const auto &[name, text] : outputs) {
        SCOPED_TRACE(name);
        // Fatal, so it leaves checkCase at once, whereas a differing status or text lets the
        // remaining comparisons run.
        ASSERT_TRUE(fs::exists(expected / name)) << "the Linux program writes no " << name;
        EXPECT_EQ(text, readAll(expected / name));
    }
    // Every file the Linux program wrote, this one wrote too.
    for (const fs::directory_entry &entry : fs::directory_iterator(expected)) {
        std::string name = entry.path().filename().string();
        // The dot keeps case "run" from claiming "run2.stdout".
        if (name.rfind(c.name + ".", 0) != 0) continue;
        std::string file = name.substr(c.name.size() + 1);
        if (file != "stdout" && file != "stderr") {
            EXPECT_TRUE(fs::exists(fs::path(scratch.path()) / file)) << file;
        }
    }
}

}  // namespace sameoutputs

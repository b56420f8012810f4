// The docs show real output: every "$ wextools ..." example of the README
// and of each page of docs/, run from the source folder, prints exactly the
// lines that follow it there. The JSON they show parses, and says which
// format it is in; the guide's pictures are drawn by its script.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "tests/cli/cli_process.h"
#include "tests/docs/doc_pages.h"

namespace {

using nlohmann::json;

struct Example {
    std::vector<std::string> args;
    std::string expected;
};

std::vector<std::string> words(const std::string &line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

// Code lines are indented by four blanks; an example's output runs to the
// next line that is not.
std::vector<Example> examplesOf(const std::string &text)
{
    std::vector<Example> examples;
    std::istringstream in(text);
    Example *open = nullptr;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("    $ wextools ", 0) == 0) {
            std::vector<std::string> args = words(line.substr(15));
            examples.push_back({args, ""});
            open = &examples.back();
        } else if (open && line.rfind("    ", 0) == 0) {
            open->expected += line.substr(4) + "\n";
        } else {
            open = nullptr;
        }
    }
    return examples;
}

std::vector<Example> examplesOfPage(const std::string &page) { return examplesOf(docs::readSource(page)); }

TEST(Examples, EachPrintsWhatItsPageShows)
{
    for (const std::string &page : docs::pages()) {
        for (const Example &example : examplesOfPage(page)) {
            SCOPED_TRACE(page + ": " + testing::PrintToString(example.args));
            clitest::Outcome outcome = clitest::runCli(example.args, WEXTOOLS_SOURCE_DIR);
            EXPECT_EQ(outcome.out + outcome.err, example.expected);
        }
    }
}

// The pages that show the program's output at work: a page that lost its
// examples (their indent changed, say) would pass the test above with
// nothing run.
TEST(Examples, TheFrontPageAndTheReferenceShowSome)
{
    for (const char *page : {"README.md", "docs/reference.md", "docs/previewer.md"})
        EXPECT_FALSE(examplesOfPage(page).empty()) << "no \"$ wextools\" examples in " << page;
}

// The JSON shown, a document or a line per file: each object says its
// format version and names the file it is about.
TEST(Examples, JsonParsesAndCarriesItsFormat)
{
    size_t documents = 0;
    for (const std::string &page : docs::pages()) {
        for (const Example &example : examplesOfPage(page)) {
            if (example.expected.empty() || (example.expected[0] != '{')) continue;
            SCOPED_TRACE(testing::PrintToString(example.args));
            bool lines = example.args[0] == "batch";
            std::vector<json> objects;
            if (lines) {
                std::istringstream in(example.expected);
                for (std::string line; std::getline(in, line) && line[0] == '{';) {
                    json record = json::parse(line);
                    EXPECT_TRUE(record.contains("path") && record.contains("status")) << line;
                    if (record.contains("report")) objects.push_back(record["report"]);
                }
            } else {
                objects.push_back(json::parse(example.expected));
            }
            // The reports of run and batch are in version 2, info and list in 1.
            int version = example.args[0] == "run" || lines ? 2 : 1;
            for (const json &object : objects) {
                EXPECT_EQ(object["format_version"], version);
                EXPECT_TRUE(object.contains("input") || object.contains("module")) << object.dump();
                ++documents;
            }
        }
    }
    EXPECT_GE(documents, 4u);
}

// Every picture the guide shows comes out of its script, as a PNG.
TEST(Guide, ScriptDrawsEveryPictureTheGuideShows)
{
    clitest::ScratchDir dir;
    std::string command =
        "'" WEXTOOLS_SOURCE_DIR "/scripts/guide-pictures' '" + dir.path("pictures") + "' '" WEXTOOLS_CLI_PATH "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::string guide = docs::readSource("docs/guide.md");
    const std::regex link(R"(\]\((pictures/[a-z_]+\.png)\))");
    size_t pictures = 0;
    for (auto m = std::sregex_iterator(guide.begin(), guide.end(), link); m != std::sregex_iterator(); ++m) {
        std::string png = clitest::readFile(dir.path((*m)[1]));
        EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n") << (*m)[1];
        ++pictures;
    }
    EXPECT_EQ(pictures, 10u);
}

}  // namespace

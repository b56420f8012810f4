// The README's walkthrough of the previewer, the user's guide and the
// previewer's page show real output: every "$ wextools ..." example of the
// README's Previewer section, and of the whole guide and page, run from the
// source folder, prints exactly the lines that follow it there. The JSON they show parses, and says which
// format it is in; the guide's pictures are drawn by its script.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "cli_process.h"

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
// next line that is not. Only the examples of section (all when empty).
std::vector<Example> examplesOf(const std::string &text, const std::string &section = "")
{
    std::vector<Example> examples;
    std::istringstream in(text);
    bool inSection = section.empty();
    Example *open = nullptr;
    for (std::string line; std::getline(in, line);) {
        if (!section.empty() && line.rfind("## ", 0) == 0) inSection = line == section;
        if (!inSection) continue;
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

const std::vector<Example> &readmeExamples()
{
    static const std::vector<Example> examples =
        examplesOf(clitest::readFile(WEXTOOLS_SOURCE_DIR "/README.md"), "## Previewer");
    return examples;
}

// The user's guide and the previewer's page, which the package carries.
const std::vector<Example> &guideExamples()
{
    static const std::vector<Example> examples = [] {
        std::vector<Example> all = examplesOf(clitest::readFile(WEXTOOLS_SOURCE_DIR "/docs/guide.md"));
        std::vector<Example> page = examplesOf(clitest::readFile(WEXTOOLS_SOURCE_DIR "/docs/previewer.md"));
        all.insert(all.end(), page.begin(), page.end());
        return all;
    }();
    return examples;
}

void expectPrinted(const std::vector<Example> &examples)
{
    for (const Example &example : examples) {
        SCOPED_TRACE(testing::PrintToString(example.args));
        clitest::Outcome outcome = clitest::runCli(example.args, WEXTOOLS_SOURCE_DIR);
        EXPECT_EQ(outcome.out + outcome.err, example.expected);
    }
}

TEST(Readme, PreviewerExamplesPrintWhatTheReadmeShows)
{
    ASSERT_FALSE(readmeExamples().empty()) << "no \"$ wextools\" examples under ## Previewer";
    expectPrinted(readmeExamples());
}

TEST(Guide, ExamplesPrintWhatTheGuideShows)
{
    ASSERT_FALSE(guideExamples().empty()) << "no \"$ wextools\" examples in the guide";
    expectPrinted(guideExamples());
}

// The JSON shown, a document or a line per file: each object says its
// format version and names the file it is about.
TEST(Readme, JsonExamplesParseAndCarryTheirFormat)
{
    size_t documents = 0;
    for (const std::vector<Example> *examples : {&readmeExamples(), &guideExamples()}) {
        for (const Example &example : *examples) {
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
    std::string guide = clitest::readFile(WEXTOOLS_SOURCE_DIR "/docs/guide.md");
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

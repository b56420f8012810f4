// The README's walkthrough of the previewer shows real output: every
// "$ wextools ..." example of its Previewer section, run from the source
// folder, prints exactly the lines that follow it there.
#include <gtest/gtest.h>

#include <sstream>

#include "cli_process.h"

namespace {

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
std::vector<Example> previewerExamples(const std::string &readme)
{
    std::vector<Example> examples;
    std::istringstream in(readme);
    bool inSection = false;
    Example *open = nullptr;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("## ", 0) == 0) inSection = line == "## Previewer";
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

TEST(Readme, PreviewerExamplesPrintWhatTheReadmeShows)
{
    std::vector<Example> examples = previewerExamples(clitest::readFile(WEXTOOLS_SOURCE_DIR "/README.md"));
    ASSERT_FALSE(examples.empty()) << "no \"$ wextools\" examples under ## Previewer";
    for (const Example &example : examples) {
        SCOPED_TRACE(testing::PrintToString(example.args));
        clitest::Outcome outcome = clitest::runCli(example.args, WEXTOOLS_SOURCE_DIR);
        EXPECT_EQ(outcome.out + outcome.err, example.expected);
    }
}

}  // namespace

// The committed seeds of the commands fuzzer, replayed through its harness on
// every test run: each must run clean (results 0 or 2, no breach, no block
// left taken), here without libFuzzer, in every build the tests run in.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/command_harness.h"
#include "tests/support/sim_support.h"

namespace {

std::vector<std::filesystem::path> seedFiles()
{
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::directory_iterator(WEXTOOLS_SOURCE_DIR "/fuzz/corpus/commands"))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string readFile(const std::filesystem::path &path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(CommandSeeds, EverySeedRunsClean)
{
    std::vector<std::filesystem::path> files = seedFiles();
    ASSERT_FALSE(files.empty()) << "no seeds found";
    for (const auto &path : files) {
        std::string bytes = readFile(path);
        std::string failure = commandfuzz::runInput(support::wextoolsFaultTwin(),
                                                    reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
        EXPECT_EQ(failure, "") << path.filename().string();
    }
}

}  // namespace

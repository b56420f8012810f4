// The Linux program against the outputs kept for the Windows program to
// give byte for byte (same_outputs.h): they stay the Linux program's.
#include <gtest/gtest.h>

#include "cli_process.h"
#include "tests/cli/same_outputs.h"

namespace {

TEST(SameOutputs, TheLinuxProgramGivesTheOutputsKeptForWindows)
{
    std::vector<sameoutputs::Case> cases = sameoutputs::readCases();
    ASSERT_FALSE(cases.empty());
    for (const sameoutputs::Case &c : cases)
        sameoutputs::checkCase(
            c,
            [](const std::vector<std::string> &args, const std::string &folder) {
                clitest::Outcome outcome = clitest::runCli(args, folder);
                return sameoutputs::Run{outcome.status, outcome.out, outcome.err};
            },
            WEXTOOLS_MODULE_PATH);
}

}  // namespace

// Our own module through wextools validate over many seeds: no finding. Runs
// of minutes on a small machine, so they have a label of their own ("long"),
// which scripts/test runs after every other test of the preset, when nothing
// competes with them for the cores; and their seeds scale with the cores
// this process may use, so that a machine of two cores runs fewer cases
// where a case costs most (a sanitized build, Wine). The full runs are a
// command each, for the hand (docs/validate.md):
//
//   wextools validate build/asan/test-bin/../bin/wextools.so --seeds 1000 --timeout-ms 60000
//   wextools validate build/windows/bin/wextools.p --seeds 1000
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <string>

#include "tests/cli/validate/validate_support.h"

namespace {

using validatetest::System;
using validatetest::validate;
using validatetest::windowsBuild;
using validatetest::withoutWindows;

// The cores this process may run on.
int cores()
{
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? std::max(CPU_COUNT(&set), 1) : 1;
}

// Seeds per command: all of full where every core takes perCore of them,
// fewer on a machine with fewer cores.
int seedsFor(int full, int perCore) { return std::min(full, std::max(perCore * cores(), 1)); }

#ifdef WEXTOOLS_SANITIZED
// A case of a sanitized build costs about six times a release case, and its
// largest (the activations on 100000 polygons) take seconds on a busy machine.
constexpr int linuxSeedsPerCore = 125;
constexpr const char *linuxTimeoutMs = "60000";
#else
constexpr int linuxSeedsPerCore = 1000;
constexpr const char *linuxTimeoutMs = "10000";
#endif
// A case under Wine starts a Windows process, most of whose cost is Wine's
// own server, which runs on one core.
constexpr int windowsSeedsPerCore = 25;

void expectNoFinding(const clitest::Outcome &outcome, int seeds)
{
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    std::string counts = "9 command(s), " + std::to_string(seeds) + " case(s) each (seeds 1 to " +
                         std::to_string(seeds) + "), " + std::to_string(9 * seeds) + " in all";
    EXPECT_NE(outcome.out.find(counts), std::string::npos) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("\n0 finding(s)\n"), std::string::npos) << outcome.out << outcome.err;
}

TEST(ValidateLong, OurModuleGivesNoFindingOverManySeedsPerCommand)
{
    int seeds = seedsFor(1000, linuxSeedsPerCore);
    expectNoFinding(validate({WEXTOOLS_MODULE_PATH, "--seeds", std::to_string(seeds), "--timeout-ms", linuxTimeoutMs}),
                    seeds);
}

TEST(ValidateLong, OurWindowsModuleGivesNoFindingOverManySeedsPerCommand)
{
    if (!withoutWindows().empty()) GTEST_SKIP() << withoutWindows();
    int seeds = seedsFor(200, windowsSeedsPerCore);
    // A generous limit per case: under Wine a large case can take seconds; a
    // module that hangs is still told.
    expectNoFinding(
        validate({windowsBuild() + "/bin/wextools.p", "--seeds", std::to_string(seeds), "--timeout-ms", "60000"}),
        seeds);
}

// The sound modules of the tests, each over many seeds per command. By
// hand, 1,000 each:
//
//   wextools validate build/release/test-bin/sound_caching.so --seeds 1000
//   wextools validate build/windows/test-bin/sound_caching.dll --seeds 1000
TEST(ValidateLong, SoundModulesGiveNoFindingOverManySeedsPerCommand)
{
    int seeds = seedsFor(1000, linuxSeedsPerCore / 4);
    for (const validatetest::SoundModule &sound : validatetest::soundModules) {
        SCOPED_TRACE(sound.name);
        clitest::Outcome outcome = validate({validatetest::soundModule(System::Linux, sound.name), "--seeds",
                                             std::to_string(seeds), "--timeout-ms", linuxTimeoutMs});
        EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
        EXPECT_NE(outcome.out.find("\n0 finding(s)\n"), std::string::npos) << outcome.out << outcome.err;
    }
}

TEST(ValidateLong, SoundWindowsModulesGiveNoFindingOverManySeedsPerCommand)
{
    if (!withoutWindows().empty()) GTEST_SKIP() << withoutWindows();
    int seeds = seedsFor(200, windowsSeedsPerCore / 4);
    for (const validatetest::SoundModule &sound : validatetest::soundModules) {
        SCOPED_TRACE(sound.name);
        clitest::Outcome outcome = validate({validatetest::soundModule(System::Windows, sound.name), "--seeds",
                                             std::to_string(seeds), "--timeout-ms", "60000"});
        EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
        EXPECT_NE(outcome.out.find("\n0 finding(s)\n"), std::string::npos) << outcome.out << outcome.err;
    }
}

}  // namespace

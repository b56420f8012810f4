// The cores batch and validate start a worker for: the affinity's, fewer
// under the CPU quota of the process's cgroup or of one above it, the
// cgroup found from the process's cgroup file and mount table.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/running/usable_cores.h"
#include "tests/support/temp_folder.h"

namespace {

// The cores its affinity allows, fewer under a cgroup's CPU quota, the
// strictest of its cgroup and those above it.
struct CoresCase {
    const char *name;
    unsigned affinity;
    std::vector<std::string> cpuMax;  // the cpu.max files, the process's cgroup first; "" for none
    unsigned cores;
};

TEST(UsableCores, AffinityAndCgroupQuota)
{
    const CoresCase cases[] = {
        {"no cgroup files", 8, {}, 8},
        {"no quota", 8, {"max 100000\n"}, 8},
        {"two cores' quota", 8, {"200000 100000\n"}, 2},
        {"a part of a core rounds up", 8, {"150000 100000\n"}, 2},
        {"less than one core", 8, {"5000 100000\n"}, 1},
        {"affinity below the quota", 2, {"800000 100000\n"}, 2},
        {"the parent's quota binds", 8, {"max 100000\n", "300000 100000\n"}, 3},
        {"the stricter of two", 16, {"400000 50000\n", "1000000 100000\n"}, 8},
        {"a missing file", 6, {""}, 6},
        {"a file not understood", 6, {"lots\n", "100000\n"}, 6},
        {"no core in the affinity", 0, {}, 1},
    };
    for (const CoresCase &c : cases) {
        SCOPED_TRACE(c.name);
        support::TempFolder dir;
        std::vector<std::string> files;
        for (size_t i = 0; i < c.cpuMax.size(); ++i) {
            std::string name = "level" + std::to_string(i) + ".cpu.max";
            files.push_back(c.cpuMax[i].empty() ? dir.path(name) : dir.write(name, c.cpuMax[i]));
        }
        EXPECT_EQ(cli::usableCores(c.affinity, files), c.cores);
    }
}

// Pinned to one core (as by taskset -c N), the process may use one.
TEST(UsableCores, OneCoreOfAffinityIsOneCore)
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int first = 0;
    while (!CPU_ISSET(first, &allowed)) ++first;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(100);
        _exit(static_cast<int>(std::min(cli::usableCores(), 99u)));
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

// The cpu.max files come from the cgroup the process's cgroup file names
// and the cgroup2 mount its mount table holds: the quota of the cgroup at
// the mount's root (a container's own) counts, and those below it down to
// the process's.
TEST(UsableCores, CgroupFoldersFromTheCgroupFileAndTheMountTable)
{
    struct Case {
        const char *name;
        std::string cgroup;                                       // the cgroup file
        std::vector<std::pair<std::string, std::string>> mounts;  // root in the hierarchy, mount point in the folder
        std::vector<std::pair<std::string, std::string>> cpuMax;  // below the folder: the file's folder, its text
        unsigned cores;                                           // of 8 the affinity allows
    };
    const Case cases[] = {
        {"a container: the cgroup at the mount's root", "0::/\n", {{"/", "mount"}}, {{"mount", "200000 100000"}}, 2},
        {"the quota of a cgroup above",
         "0::/user.slice/app\n",
         {{"/", "mount"}},
         {{"mount/user.slice", "300000 100000"}, {"mount/user.slice/app", "max 100000"}},
         3},
        {"the process's own quota",
         "0::/user.slice/app\n",
         {{"/", "mount"}},
         {{"mount/user.slice", "max 100000"}, {"mount/user.slice/app", "100000 100000"}},
         1},
        {"the hierarchy mounted from below its root",
         "0::/outer/inner\n",
         {{"/outer", "mount"}},
         {{"mount", "400000 100000"}, {"mount/inner", "max 100000"}},
         4},
        {"a mount point with a blank in its name",
         "0::/\n",
         {{"/", "cgroup mount"}},
         {{"cgroup mount", "500000 100000"}},
         5},
        {"the first mount that holds the cgroup",
         "0::/a\n",
         {{"/elsewhere", "other"}, {"/", "mount"}},
         {{"other", "100000 100000"}, {"mount/a", "600000 100000"}},
         6},
        {"a root that only begins like the cgroup", "0::/ab\n", {{"/a", "mount"}}, {{"mount", "100000 100000"}}, 8},
        {"version 1 only", "4:cpu,cpuacct:/user.slice\n", {{"/", "mount"}}, {{"mount", "100000 100000"}}, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        support::TempFolder dir;
        std::string table;
        for (const auto &[root, point] : c.mounts) {
            std::string escaped = dir.path(point);
            for (size_t blank; (blank = escaped.find(' ')) != std::string::npos;) escaped.replace(blank, 1, "\\040");
            table += "30 1 0:26 " + root + " " + escaped + " rw,nosuid - cgroup2 cgroup2 rw\n";
            std::filesystem::create_directories(dir.path(point));
        }
        for (const auto &[folder, text] : c.cpuMax) {
            std::filesystem::create_directories(dir.path(folder));
            dir.write(folder + "/cpu.max", text + "\n");
        }
        std::string cgroupFile = dir.write("cgroup", c.cgroup);
        std::string mountTable = dir.write("mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n" + table);
        EXPECT_EQ(cli::usableCores(8, cli::cgroupCpuMaxFiles(cgroupFile, mountTable)), c.cores);
    }
}

}  // namespace

// The cores this process may use, as batch and validate count them to
// start one worker per core: those its CPU affinity allows, fewer under a
// CPU quota of its cgroup (version 2) or of one above it. Linux's: the
// affinity from the scheduler, the cgroup from /proc and its hierarchy.
#pragma once

#include <string>
#include <vector>

namespace cli {

// The cores this process may use, at least 1: those its CPU affinity
// allows, fewer when its cgroup, or one above it, has a CPU quota (cpu.max
// "QUOTA PERIOD": QUOTA / PERIOD cores, rounded up).
unsigned usableCores();

// The same from its parts: the count of cores the affinity allows, and the
// cpu.max files of the process's cgroup and those above it (a file that is
// missing or says "max" sets no quota).
unsigned usableCores(unsigned affinityCores, const std::vector<std::string> &cpuMaxFiles);

// The cpu.max files of a process's cgroup and of those above it up to the
// root of the hierarchy's mount, that of the mount's root included, from
// the process's cgroup file (as /proc/self/cgroup: "0::PATH" for version
// 2) and its mount table (as /proc/self/mountinfo: the cgroup2 mount, its
// root within the hierarchy and its mount point). None when the process is
// in no cgroup of version 2, or in one outside the mount.
std::vector<std::string> cgroupCpuMaxFiles(const std::string &cgroupFile, const std::string &mountTableFile);

}  // namespace cli

#include "cli/running/usable_cores.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

namespace cli {
namespace {

namespace fs = std::filesystem;

// The cores a cpu.max file allows, rounded up; nullopt for no quota.
std::optional<unsigned> quotaCores(const std::string &path)
{
    std::ifstream in(path);
    std::string quota;
    uint64_t period = 0;
    if (!(in >> quota >> period) || quota == "max" || period == 0) return std::nullopt;
    uint64_t microseconds = 0;
    std::istringstream number(quota);
    if (!(number >> microseconds) || !number.eof()) return std::nullopt;
    return static_cast<unsigned>(std::max<uint64_t>(1, (microseconds + period - 1) / period));
}

#ifdef _WIN32
// The processors of the process's group that its affinity allows. (Windows
// sets a process a share of the processors by a job object, not in files:
// the cgroup files below are not there, and set no quota.)
unsigned affinityCores()
{
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0)
        return std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::popcount(static_cast<uint64_t>(process)));
}
#else
unsigned affinityCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(CPU_COUNT(&set));
}
#endif

// A path of the mount table with its octal escapes (\040 for a blank)
// undone.
std::string unescapedPath(const std::string &field)
{
    std::string path;
    for (size_t i = 0; i < field.size(); ++i) {
        bool octal = field[i] == '\\' && i + 3 < field.size();
        if (octal)
            for (size_t j = 1; j <= 3; ++j) octal = octal && field[i + j] >= '0' && field[i + j] <= '7';
        if (!octal) {
            path += field[i];
            continue;
        }
        path += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
        i += 3;
    }
    return path;
}

// The cgroup of version 2 the cgroup file names ("0::PATH"), or "".
std::string cgroupPath(const std::string &cgroupFile)
{
    std::ifstream groups(cgroupFile);
    for (std::string line; std::getline(groups, line);)
        if (line.rfind("0::", 0) == 0) return line.substr(3);
    return "";
}

struct Mount {
    fs::path root;   // the folder of the hierarchy mounted
    fs::path point;  // where it is mounted
};

// The cgroup2 mounts of the mount table, in its order.
std::vector<Mount> cgroupMounts(const std::string &mountTableFile)
{
    std::vector<Mount> mounts;
    std::ifstream table(mountTableFile);
    for (std::string line; std::getline(table, line);) {
        size_t dash = line.find(" - ");
        if (dash == std::string::npos || line.compare(dash + 3, 8, "cgroup2 ") != 0) continue;
        std::istringstream fields(line.substr(0, dash));
        std::string id, parent, device, root, point;
        if (fields >> id >> parent >> device >> root >> point)
            mounts.push_back({unescapedPath(root), unescapedPath(point)});
    }
    return mounts;
}

// The parts of path below root, or nullopt when path is not within root.
std::optional<fs::path> within(const fs::path &path, const fs::path &root)
{
    auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    if (r != root.end() && !(std::next(r) == root.end() && r->empty())) return std::nullopt;
    fs::path rest;
    for (; p != path.end(); ++p)
        if (!p->empty()) rest /= *p;
    return rest;
}

}  // namespace

std::vector<std::string> cgroupCpuMaxFiles(const std::string &cgroupFile, const std::string &mountTableFile)
{
    std::string cgroup = cgroupPath(cgroupFile);
    if (cgroup.empty()) return {};
    for (const Mount &mount : cgroupMounts(mountTableFile)) {
        std::optional<fs::path> below = within(cgroup, mount.root);
        if (!below) continue;
        fs::path folder = mount.point;
        std::vector<std::string> files = {(folder / "cpu.max").string()};
        for (const fs::path &part : *below) {
            folder /= part;
            files.push_back((folder / "cpu.max").string());
        }
        return files;
    }
    return {};
}

unsigned usableCores(unsigned affinity, const std::vector<std::string> &cpuMaxFiles)
{
    unsigned cores = std::max(1u, affinity);
    for (const std::string &file : cpuMaxFiles)
        if (std::optional<unsigned> quota = quotaCores(file)) cores = std::min(cores, *quota);
    return cores;
}

unsigned usableCores()
{
    return usableCores(affinityCores(), cgroupCpuMaxFiles("/proc/self/cgroup", "/proc/self/mountinfo"));
}

}  // namespace cli

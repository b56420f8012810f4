#include "tests/support/temp_folder.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace support {

namespace {

long processId()
{
#ifdef _WIN32
    return static_cast<long>(_getpid());
#else
    return static_cast<long>(::getpid());
#endif
}

}  // namespace

// The process id keeps the names of processes running at once apart, the
// count those of one process; a name left behind by a process that ended
// is passed over, since only a folder this call creates is taken.
TempFolder::TempFolder()
{
    static std::atomic<unsigned> made{0};
    const fs::path base = fs::path(testing::TempDir());
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        fs::path candidate = base / ("wextools-test-" + std::to_string(processId()) + "-" + std::to_string(made++));
        std::error_code error;
        if (fs::create_directory(candidate, error)) {
            fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, error);
            folder_ = candidate.string();
            return;
        }
        if (error && error != std::errc::file_exists)
            throw std::runtime_error("cannot make a folder in " + base.string() + ": " + error.message());
    }
    throw std::runtime_error("cannot make a folder of its own in " + base.string());
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

std::string TempFolder::path(const std::string &name) const { return (fs::path(folder_) / name).string(); }

std::string TempFolder::write(const std::string &name, const std::string &content) const
{
    std::string file = path(name);
    std::ofstream(file, std::ios::binary) << content;
    return file;
}

}  // namespace support

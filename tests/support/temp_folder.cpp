#include "tests/support/temp_folder.h"

#ifdef _WIN32
#include <process.h>
#else
#include <stdlib.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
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

// Where runs make their folders: TEST_TMPDIR when set, else the system's
// temporary folder (TMPDIR, TEMP, ...).
fs::path temporaryRoot()
{
    if (const char *chosen = std::getenv("TEST_TMPDIR"); chosen != nullptr && *chosen != '\0') return chosen;
    return fs::temp_directory_path();
}

// A folder made for this run alone, with a name no one could know before:
// every TempFolder of the process lies inside it. Removed at the end of the
// run, with whatever a test left in it.
class RunFolder {
public:
    RunFolder()
    {
        const fs::path root = temporaryRoot();
#ifdef _WIN32
        std::random_device random;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            fs::path candidate = root / ("wextools-test-" + std::to_string(_getpid()) + "-" + std::to_string(random()));
            std::error_code error;
            if (fs::create_directory(candidate, error)) path_ = candidate;
        }
#else
        std::string pattern = (root / "wextools-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;  // made 0700
#endif
        if (path_.empty()) throw std::runtime_error("cannot make a folder for this run in " + root.string());
    }
    // Only by the process that made it: a child forked by a test that ends
    // by returning leaves its parent's folder be.
    ~RunFolder()
    {
        if (processId() != maker_) return;
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path &path() const { return path_; }

private:
    fs::path path_;
    long maker_ = processId();
};

const fs::path &runFolder()
{
    static const RunFolder folder;
    return folder.path();
}

}  // namespace

// Numbered inside the run's own folder: nobody else makes folders there.
TempFolder::TempFolder()
{
    static std::atomic<unsigned> made{0};
    const fs::path candidate = runFolder() / std::to_string(made++);
    std::error_code error;
    if (!fs::create_directory(candidate, error))
        throw std::runtime_error("cannot make the folder " + candidate.string() + ": " +
                                 (error ? error.message() : "it is there already"));
    fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, error);
    folder_ = candidate.string();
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

#include "files/paths.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <utility>

#include "sysdeps/names.h"

namespace files {

std::string lowerExtension(const std::string &path)
{
    std::string ext = sysdeps::nameOf(sysdeps::pathOf(path).extension());
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

#ifdef _WIN32
namespace {

// The volume and the file's number on it, of an existing file.
std::optional<std::pair<DWORD, uint64_t>> fileIdentity(const std::string &path)
{
    HANDLE file = CreateFileW(sysdeps::wideOf(path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information{};
    bool known = GetFileInformationByHandle(file, &information);
    CloseHandle(file);
    if (!known) return std::nullopt;
    return std::pair{information.dwVolumeSerialNumber,
                     uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow};
}

}  // namespace

bool isSameFile(const std::string &a, const std::string &b)
{
    auto first = fileIdentity(a);
    return first && first == fileIdentity(b);
}
#else
bool isSameFile(const std::string &a, const std::string &b)
{
    struct stat first {
    }, second{};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}
#endif

}  // namespace files

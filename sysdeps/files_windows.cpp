#include "sysdeps/files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "sysdeps/names.h"
#include "sysdeps/system_error.h"

namespace sysdeps {
namespace {

HANDLE handleOf(int descriptor) { return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)); }

// A descriptor of the C run-time for a handle of the system's; the handle
// is closed with it.
int descriptorOf(HANDLE handle)
{
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        errno = EMFILE;
    }
    return descriptor;
}

}  // namespace

// Opened so as to let others read, write, rename and remove the file
// meanwhile, as a file open on Linux does. Handles of the system are not
// inherited by programs this one starts unless asked for.
int openToRead(const std::string &name, bool)
{
    HANDLE file =
        CreateFileW(wideOf(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return failWithLastError();
    return descriptorOf(file);
}

int openStandardInput()
{
    HANDLE copy = nullptr;
    HANDLE process = GetCurrentProcess();
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    if (!DuplicateHandle(process, input, process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) return failWithLastError();
    return descriptorOf(copy);
}

void closeFile(int descriptor) { _close(descriptor); }

std::optional<FileKind> kindOf(int descriptor)
{
    HANDLE file = handleOf(descriptor);
    if (file == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return std::nullopt;
    }
    switch (GetFileType(file)) {
    case FILE_TYPE_CHAR: return FileKind::Device;
    case FILE_TYPE_PIPE: return FileKind::Pipe;
    case FILE_TYPE_DISK: break;
    default: return FileKind::Other;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file, &information)) {
        failWithLastError();
        return std::nullopt;
    }
    return (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::Folder : FileKind::Regular;
}

std::optional<FileIdentity> identityOf(int descriptor)
{
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handleOf(descriptor), &information)) {
        failWithLastError();
        return std::nullopt;
    }
    return FileIdentity{information.dwVolumeSerialNumber,
                        uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow};
}

std::optional<uint64_t> regularFileSize(int descriptor)
{
    if (kindOf(descriptor) != FileKind::Regular) return std::nullopt;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handleOf(descriptor), &size)) return std::nullopt;
    return static_cast<uint64_t>(size.QuadPart);
}

void waitForData(int) {}

// Straight from the system's handle: the bytes as they are, whatever mode
// the C run-time gave the descriptor. A pipe whose writer has gone has ended.
std::ptrdiff_t readSome(int descriptor, char *into, size_t room)
{
    DWORD got = 0;
    DWORD asked = static_cast<DWORD>(std::min<size_t>(room, 1u << 30));
    if (ReadFile(handleOf(descriptor), into, asked, &got, nullptr)) return static_cast<std::ptrdiff_t>(got);
    DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    errno = errnoOf(error);
    return -1;
}

}  // namespace sysdeps

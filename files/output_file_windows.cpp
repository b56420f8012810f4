// The one writer of output files, on Windows: a new file beside the target,
// marked to be removed by the system should the program end while it is
// written, filled, given the old file's attributes (hidden, system,
// archive) and creation time, flushed to the disk, then put in the target's
// place in one step, a rename over it by MoveFileExW. (ReplaceFileW, which
// would keep the old file's security and named streams too, is more than
// one step where it is not the system's own: Wine's moves the old file
// away and removes it before it moves the new one in, so that an end
// between the two leaves neither.) The new file has the security a new
// file of the folder has. Whatever ends the program, even TerminateProcess, leaves
// the old file or the new one; the temporary file is gone too, but for an
// end in the moment of the move, after which the next write of the target
// removes what its process left.
#include "files/output_file.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "sysdeps/console_control.h"
#include "sysdeps/names.h"
#include "sysdeps/system_error.h"

namespace files {
namespace {

// A failed step: what was being done and the cause, in words.
struct StepFailure {
    std::string doing;
    std::string cause;
};

class Steps {
public:
    explicit Steps(const WriteFault &fault) : fault_(fault) {}

    // Runs call, which returns 0 or the system's error code, unless the
    // fault hook fails the step with an errno value.
    template <typename Call>
    void run(WriteStep step, const std::string &doing, Call call)
    {
        if (int injected = fault_ ? fault_(step) : 0; injected != 0) throw StepFailure{doing, std::strerror(injected)};
        if (DWORD error = call(); error != 0) throw StepFailure{doing, sysdeps::errorText(error)};
    }

private:
    const WriteFault &fault_;
};

DWORD lastError(BOOL done) { return done ? 0 : GetLastError(); }

std::wstring fullName(const std::wstring &name)
{
    std::vector<wchar_t> full(MAX_PATH);
    while (true) {
        DWORD length = GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return name;
        if (length < full.size()) return std::wstring(full.data(), length);
        full.resize(length + 1);
    }
}

std::wstring folderOf(const std::wstring &full)
{
    size_t slash = full.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : full.substr(0, slash);
}

// The folder of the path as the user named it, for the lines that name it.
std::string shownFolderOf(const std::string &path)
{
    std::string folder = sysdeps::nameOf(sysdeps::pathOf(path).parent_path());
    return folder.empty() ? "." : folder;
}

// The file the path names once its links are followed, and what the system
// says of it when it exists.
struct Target {
    std::wstring name;  // full
    std::optional<BY_HANDLE_FILE_INFORMATION> information;
    bool disk = true;  // a file of a disk, not a device or a pipe
};

class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~Handle() { close(); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }
    void reset(HANDLE handle)
    {
        close();
        handle_ = handle;
    }
    BOOL close()
    {
        BOOL closed = TRUE;
        if (handle_ != INVALID_HANDLE_VALUE) closed = CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

std::wstring finalName(HANDLE file, const std::wstring &fallback)
{
    std::vector<wchar_t> name(MAX_PATH);
    while (true) {
        DWORD length = GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()), 0);
        if (length == 0) return fallback;
        if (length < name.size()) return std::wstring(name.data(), length);
        name.resize(length + 1);
    }
}

Target inspect(const std::string &path, Steps &steps)
{
    Target target{fullName(sysdeps::wideOf(path)), std::nullopt, true};
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    steps.run(WriteStep::Inspect, "cannot look at the file", [&]() -> DWORD {
        attributes = GetFileAttributesW(target.name.c_str());
        DWORD error = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : 0;
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : error;
    });
    if (attributes == INVALID_FILE_ATTRIBUTES) return target;
    Handle file;
    steps.run(WriteStep::Inspect, "cannot look at the file", [&]() -> DWORD {
        // Opened for its attributes only, through any link to what it leads to.
        file.reset(CreateFileW(target.name.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        return file ? 0 : GetLastError();
    });
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        target.disk = false;
        target.information = BY_HANDLE_FILE_INFORMATION{};
        return target;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    steps.run(WriteStep::Inspect, "cannot look at the file",
              [&] { return lastError(GetFileInformationByHandle(file.get(), &information)); });
    target.information = information;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) target.name = finalName(file.get(), target.name);
    return target;
}

void refuseWhatCannotBeReplaced(const std::string &path, const Target &target, Steps &steps)
{
    if (!target.information) return;
    if (!target.disk)
        throw Error(path + ": not a regular file (a device, a pipe or a socket), which cannot be written whole; "
                           "name a file");
    const BY_HANDLE_FILE_INFORMATION &information = *target.information;
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        throw Error(path + ": is a folder; name a file to write");
    if (information.nNumberOfLinks > 1)
        throw Error(path + ": has " + std::to_string(information.nNumberOfLinks) +
                    " hard links; writing it anew would part it from the others, so it is left as it is "
                    "(write to another name)");
    // A read-only file is not replaced, though its folder would allow it.
    steps.run(WriteStep::Inspect, "cannot write the file", [&]() -> DWORD {
        return (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? ERROR_ACCESS_DENIED : 0;
    });
}

// ---- the temporary file

// The longest name a folder of NTFS, FAT or ReFS takes, in UTF-16 units.
constexpr size_t longestName = 255;
// The most a temporary name adds to its stem: ".wextools-", a process
// number of up to 10 digits, "-", an attempt of up to 3, ".tmp".
constexpr size_t temporarySuffix = 10 + 10 + 1 + 3 + 4;

std::wstring hashText(std::wstring_view text)
{
    uint64_t hash = 14695981039346656037u;  // 64-bit FNV-1a of the UTF-16 units
    for (wchar_t unit : text) hash = (hash ^ static_cast<uint16_t>(unit)) * 1099511628211u;
    wchar_t digits[17];
    swprintf(digits, 17, L"%016llx", static_cast<unsigned long long>(hash));
    return digits;
}

// What every temporary name for the target begins with, folder and all: a
// dot, the target's name and ".wextools-". A name too long to take all
// that is cut (never inside a surrogate pair) and followed by a hash of
// the whole name.
std::wstring temporaryPrefix(const std::wstring &target)
{
    std::wstring folder = folderOf(target), name = target.substr(folder.size() + 1);
    if (1 + name.size() + temporarySuffix <= longestName) return folder + L"\\." + name + L".wextools-";
    size_t keep = longestName - (1 + 17 + temporarySuffix);
    if (keep > 0 && name[keep] >= 0xDC00 && name[keep] <= 0xDFFF) --keep;
    return folder + L"\\." + name.substr(0, keep) + L"~" + hashText(name) + L".wextools-";
}

std::wstring temporaryName(const std::wstring &target, unsigned attempt)
{
    return temporaryPrefix(target) + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt) + L".tmp";
}

bool processRuns(DWORD id)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;  // none of that number
    DWORD code = 0;
    bool runs = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
    CloseHandle(process);
    return runs;
}

// The process number of a temporary name's rest ("PID-N.tmp"), or 0.
DWORD temporaryOwner(std::wstring_view rest)
{
    size_t dash = rest.find(L'-');
    auto digits = [](std::wstring_view text) {
        return !text.empty() && text.size() <= 10 && text.find_first_not_of(L"0123456789") == std::wstring_view::npos;
    };
    if (dash == std::wstring_view::npos || !rest.ends_with(L".tmp") || !digits(rest.substr(0, dash)) ||
        !digits(rest.substr(dash + 1, rest.size() - dash - 5)))
        return 0;
    return static_cast<DWORD>(std::stoull(std::wstring(rest.substr(0, dash))));
}

// A process ended in the moment its file was moved into place may have left
// its temporary file for the target: removed when that process no longer
// runs. Files of processes that run, of this one and of other names are
// left alone.
void removeStaleTemporaries(const std::wstring &target)
{
    std::wstring prefix = temporaryPrefix(target), folder = folderOf(target);
    std::wstring stem = prefix.substr(folder.size() + 1);
    WIN32_FIND_DATAW found{};
    HANDLE search =
        FindFirstFileExW((prefix + L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring_view name = found.cFileName;
        if (!name.starts_with(stem) || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        DWORD owner = temporaryOwner(name.substr(stem.size()));
        if (owner == 0 || owner == GetCurrentProcessId() || processRuns(owner)) continue;
        DeleteFileW((folder + L"\\" + std::wstring(name)).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// Whether the system removes the file when its last handle closes.
DWORD setRemovedOnClose(HANDLE file, bool removed)
{
    FILE_DISPOSITION_INFO disposition{static_cast<BOOLEAN>(removed)};
    return lastError(SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition));
}

class NewFile {
public:
    NewFile(const Target &target, const std::string &shownFolder, Steps &steps)
        : target_(target), steps_(steps), shownFolder_(shownFolder)
    {
        removeStaleTemporaries(target.name);
        for (unsigned attempt = 0; !file_; ++attempt) {
            std::wstring name = temporaryName(target.name, attempt);
            DWORD error = 0;
            steps_.run(WriteStep::CreateNamed, "cannot create a file in " + shownFolder_, [&]() -> DWORD {
                file_.reset(CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
                error = file_ ? 0 : GetLastError();
                return error == ERROR_FILE_EXISTS && attempt < 100 ? 0 : error;
            });
            if (!file_) continue;
            name_ = name;
            removal_.emplace(name_);
            // Where the file system cannot remove a file at its close, the
            // console's events still remove it.
            removedOnClose_ = setRemovedOnClose(file_.get(), true) == 0;
        }
    }

    ~NewFile()
    {
        file_.close();
        if (!name_.empty()) DeleteFileW(name_.c_str());
    }
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    void write(std::string_view data)
    {
        while (!data.empty()) {
            DWORD wrote = 0, asked = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 30));
            steps_.run(WriteStep::Write, "cannot write the file", [&]() -> DWORD {
                if (!WriteFile(file_.get(), data.data(), asked, &wrote, nullptr)) return GetLastError();
                return wrote == 0 ? ERROR_WRITE_FAULT : 0;
            });
            data.remove_prefix(wrote);
        }
    }

    // The old file's creation time, and the attributes that a file of the
    // program's may carry (a read-only one is refused before).
    void takeAttributes()
    {
        if (!target_.information) return;
        constexpr DWORD kept =
            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        FILE_BASIC_INFO basic{};  // times of 0: as they are
        const FILETIME created = target_.information->ftCreationTime;
        basic.CreationTime.QuadPart =
            static_cast<LONGLONG>(uint64_t{created.dwHighDateTime} << 32 | created.dwLowDateTime);
        basic.FileAttributes = target_.information->dwFileAttributes & kept;
        if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        steps_.run(WriteStep::SetAttributes, "cannot give the new file the old one's attributes", [&] {
            return lastError(SetFileInformationByHandle(file_.get(), FileBasicInfo, &basic, sizeof basic));
        });
    }

    void sync()
    {
        steps_.run(WriteStep::Sync, "cannot write the file", [&] { return lastError(FlushFileBuffers(file_.get())); });
    }

    // The file, complete and on the disk, takes the target's place; no
    // console event ends the program meanwhile.
    void replaceTarget()
    {
        removal_->lastStep([&] {
            if (removedOnClose_)
                steps_.run(WriteStep::Close, "cannot write the file",
                           [&] { return setRemovedOnClose(file_.get(), false); });
            steps_.run(WriteStep::Close, "cannot write the file", [&] { return lastError(file_.close()); });
            steps_.run(WriteStep::Rename, "cannot replace the file", [&] { return move(); });
            name_.clear();
            return 0;
        });
    }

private:
    const Target &target_;
    Steps &steps_;
    std::string shownFolder_;
    Handle file_;
    std::wstring name_;  // the temporary file's, while it exists
    std::optional<sysdeps::RemovedOnEnd> removal_;
    bool removedOnClose_ = false;

    // Over the old file, or in the place of none.
    DWORD move() const
    {
        return lastError(
            MoveFileExW(name_.c_str(), target_.name.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    }
};

}  // namespace

void writeWholeFile(const std::string &path, std::string_view data, const WriteFault &fault)
{
    Steps steps(fault);
    try {
        Target target = inspect(path, steps);
        refuseWhatCannotBeReplaced(path, target, steps);
        NewFile file(target, shownFolderOf(path), steps);
        file.write(data);
        file.takeAttributes();
        file.sync();
        file.replaceTarget();
    } catch (const StepFailure &failure) {
        throw Error(path + ": " + failure.doing + ": " + failure.cause);
    }
}

}  // namespace files

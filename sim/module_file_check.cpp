// The module file's headers, read before any of the file is mapped: what
// kind of file it is, and whether it is as long as its headers say (a
// loader that maps a file shorter than that ends the program with a bus
// error when it touches the part that is not there).
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "sim/sim.h"
#ifdef _WIN32
#include "sysdeps/names.h"
#endif

namespace sim {

namespace {

// The processor this program runs on, as the headers name it (0: any, the
// loader judges).
#if defined(__x86_64__) || defined(_M_X64)
constexpr uint32_t machines[2] = {62, 0x8664};
#elif defined(__aarch64__) || defined(_M_ARM64)
constexpr uint32_t machines[2] = {183, 0xAA64};
#elif defined(__i386__) || defined(_M_IX86)
constexpr uint32_t machines[2] = {3, 0x14C};
#else
constexpr uint32_t machines[2] = {0, 0};
#endif
#ifdef _WIN32
constexpr uint32_t peMachine = machines[1];
#else
constexpr uint32_t elfMachine = machines[0];
#endif
constexpr bool wide = sizeof(void *) == 8;

// A file's bytes, read where asked; a read past the end reads nothing.
class FileBytes {
public:
    FileBytes(std::FILE *file, uint64_t size) : file_(file), size_(size) {}
    ~FileBytes()
    {
        if (file_ != nullptr) std::fclose(file_);
    }
    FileBytes(const FileBytes &) = delete;
    FileBytes &operator=(const FileBytes &) = delete;

    bool opened() const { return file_ != nullptr; }
    uint64_t size() const { return size_; }

    // The little-endian number of width bytes at offset; nullopt past the end.
    std::optional<uint64_t> number(uint64_t offset, unsigned width)
    {
        unsigned char bytes[8] = {};
        if (offset > size_ || width > size_ - offset) return std::nullopt;
#ifdef _WIN32
        if (_fseeki64(file_, static_cast<long long>(offset), SEEK_SET) != 0) return std::nullopt;
#else
        if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return std::nullopt;
#endif
        if (std::fread(bytes, 1, width, file_) != width) return std::nullopt;
        uint64_t value = 0;
        for (unsigned i = width; i-- > 0;) value = value << 8 | bytes[i];
        return value;
    }
    // The same, 0 where the file cannot be read.
    uint64_t value(uint64_t offset, unsigned width) { return number(offset, width).value_or(0); }

private:
    std::FILE *file_;
    uint64_t size_;
};

// What the headers of one kind of library say of the file.
struct Verdict {
    ModuleFileKind kind;
    std::string why;      // for any kind but Loadable
    uint64_t needed = 0;  // Truncated: the bytes the headers describe
};

Verdict truncated(uint64_t needed) { return {ModuleFileKind::Truncated, "", needed}; }

// end of a part of the file, or the largest number when it overflows.
uint64_t endOf(uint64_t offset, uint64_t length) { return offset > UINT64_MAX - length ? UINT64_MAX : offset + length; }

#ifndef _WIN32
// An ELF file: class (word size), byte order, type, machine, and every
// loadable segment within the file.
Verdict inspectElf(FileBytes &file)
{
    auto byteAt = [&](uint64_t at) { return file.number(at, 1); };
    std::optional<uint64_t> elfClass = byteAt(4), order = byteAt(5);
    if (!elfClass || !order) return truncated(16);
    if (*elfClass != (wide ? 2u : 1u))
        return {ModuleFileKind::OtherMachine, std::string("a ") + (*elfClass == 2 ? "64" : "32") +
                                                  "-bit library; this program loads " + (wide ? "64" : "32") +
                                                  "-bit ones"};
    if (*order != 1) return {ModuleFileKind::OtherMachine, "a library of big-endian byte order"};
    const uint64_t headerSize = wide ? 64 : 52, entrySize = wide ? 56 : 32;
    if (file.size() < headerSize) return truncated(headerSize);
    uint64_t type = file.value(16, 2), machine = file.value(18, 2);
    if (type != 3)
        return {ModuleFileKind::NotALibrary, "an ELF file of type " + std::to_string(type) + ", not a shared library"};
    if (elfMachine != 0 && machine != elfMachine)
        return {ModuleFileKind::OtherMachine, "a library for another processor (ELF machine " +
                                                  std::to_string(machine) + "; this program runs on " +
                                                  std::to_string(elfMachine) + ")"};
    uint64_t tableAt = file.value(wide ? 32 : 28, wide ? 8 : 4);
    uint64_t entry = file.value(wide ? 54 : 42, 2), count = file.value(wide ? 56 : 44, 2);
    if (entry != entrySize)
        return {ModuleFileKind::NotALibrary, "an ELF file with program headers of " + std::to_string(entry) + " bytes"};
    uint64_t tableEnd = endOf(tableAt, count * entrySize);
    if (tableEnd > file.size()) return truncated(tableEnd);
    uint64_t needed = 0;
    size_t loads = 0;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t at = tableAt + i * entrySize;
        if (file.value(at, 4) != 1) continue;  // PT_LOAD: what the loader maps from the file
        ++loads;
        uint64_t offset = file.value(at + (wide ? 8 : 4), wide ? 8 : 4);
        uint64_t length = file.value(at + (wide ? 32 : 16), wide ? 8 : 4);
        needed = std::max(needed, endOf(offset, length));
    }
    if (loads == 0) return {ModuleFileKind::NotALibrary, "an ELF file with nothing to load"};
    if (needed > file.size()) return truncated(needed);
    return {ModuleFileKind::Loadable, ""};
}
#else
// A Windows executable file: the PE header, a DLL of this machine and word
// size, and every section's data within the file.
Verdict inspectPe(FileBytes &file)
{
    std::optional<uint64_t> headerAt = file.number(0x3C, 4);
    if (!headerAt) return truncated(0x40);
    if (endOf(*headerAt, 26) > file.size()) return truncated(endOf(*headerAt, 26));
    if (file.value(*headerAt, 4) != 0x4550) return {ModuleFileKind::NotALibrary, "a DOS program, not a Windows DLL"};
    uint64_t machine = file.value(*headerAt + 4, 2), sections = file.value(*headerAt + 6, 2);
    uint64_t optionalSize = file.value(*headerAt + 20, 2), characteristics = file.value(*headerAt + 22, 2);
    uint64_t magic = file.value(*headerAt + 24, 2);
    if (peMachine != 0 && machine != peMachine)
        return {ModuleFileKind::OtherMachine, "a DLL for another processor (machine 0x" + [&] {
                    char text[8];
                    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(machine));
                    return std::string(text);
                }() + ")"};
    if (magic != (wide ? 0x20Bu : 0x10Bu))
        return {ModuleFileKind::OtherMachine,
                std::string("a DLL of another word size; this program loads ") + (wide ? "64" : "32") + "-bit ones"};
    if ((characteristics & 0x2000) == 0) return {ModuleFileKind::NotALibrary, "a Windows program, not a DLL"};
    uint64_t tableAt = *headerAt + 24 + optionalSize, tableEnd = endOf(tableAt, sections * 40);
    if (tableEnd > file.size()) return truncated(tableEnd);
    uint64_t needed = tableEnd;
    for (uint64_t i = 0; i < sections; ++i) {
        uint64_t at = tableAt + i * 40;
        needed = std::max(needed, endOf(file.value(at + 20, 4), file.value(at + 16, 4)));
    }
    if (needed > file.size()) return truncated(needed);
    return {ModuleFileKind::Loadable, ""};
}
#endif

}  // namespace

namespace {

#ifdef _WIN32
std::FILE *openModuleFile(const std::string &path, uint64_t &size, std::string &why)
{
    std::error_code failure;
    std::filesystem::path name = sysdeps::pathOf(path);
    std::filesystem::file_status status = std::filesystem::status(name, failure);
    size = std::filesystem::is_regular_file(status) ? std::filesystem::file_size(name, failure) : 0;
    if (!failure && std::filesystem::is_directory(status)) failure = std::make_error_code(std::errc::is_a_directory);
    std::FILE *file = failure ? nullptr : _wfopen(name.c_str(), L"rb");
    if (!failure && file == nullptr) failure = std::error_code(errno, std::generic_category());
    if (failure) why = "cannot read the file: " + failure.message();
    return file;
}
#else
// Opened without waiting, so that a pipe with no writer cannot hold the
// program in open(); only a regular file is a module file (a pipe or a
// device would be read by the loader in place of one, or never end).
std::FILE *openModuleFile(const std::string &path, uint64_t &size, std::string &why)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        why = std::string("cannot read the file: ") + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    if (!S_ISREG(status.st_mode)) {
        why = S_ISDIR(status.st_mode) ? "cannot read the file: " + std::string(std::strerror(EISDIR))
                                      : "not a regular file (a pipe, a device or a socket), which is no module file";
        ::close(fd);
        return nullptr;
    }
    size = static_cast<uint64_t>(status.st_size);
    std::FILE *file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        why = std::string("cannot read the file: ") + std::strerror(errno);
        ::close(fd);
    }
    return file;
}
#endif

}  // namespace

ModuleFileKind inspectModuleFile(const std::string &path, std::string &error)
{
    uint64_t size = 0;
    std::string why;
    std::FILE *opened = openModuleFile(path, size, why);
    FileBytes file(opened, size);
    if (!file.opened()) {
        error = path + ": " + why;
        return ModuleFileKind::Unreadable;
    }
    Verdict verdict{ModuleFileKind::NotALibrary,
                    "not a shared library: it begins neither as an ELF file nor as a Windows DLL"};
    std::optional<uint64_t> magic = file.number(0, 4);
#ifdef _WIN32
    if (magic == 0x464C457F)
        verdict = {ModuleFileKind::ElfLibrary,
                   "a shared library of Linux and its kin (ELF), which Windows cannot load"};
    if (magic && (*magic & 0xFFFF) == 0x5A4D) verdict = inspectPe(file);
#else
    if (magic == 0x464C457F) verdict = inspectElf(file);
    if (file.number(0, 2) == 0x5A4D)
        verdict = {ModuleFileKind::WindowsLibrary, "a Windows DLL, which this system cannot load"};
#endif
    if (verdict.kind == ModuleFileKind::Truncated)
        verdict.why = "cut short: " + std::to_string(size) + " bytes, where its headers describe " +
                      std::to_string(verdict.needed);
    if (verdict.kind != ModuleFileKind::Loadable) error = path + ": " + verdict.why;
    return verdict.kind;
}

}  // namespace sim

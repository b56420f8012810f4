// The mesh files wextools batch is given: its arguments, and the names read
// from lists and standard input, a name a line, within the list limits; a
// folder standing for the mesh files in it.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "cli/failures.h"
#include "cli/outputs/display_text.h"
#include "cli/running/folder_files.h"
#include "cli/running/batch.h"
#include "sysdeps/files.h"
#include "sysdeps/names.h"

namespace cli {
namespace {

// Reads names from every list in turn, the list limits counting all of them
// together.
class NameReader {
public:
    explicit NameReader(const ListLimits &limits) : limits_(limits) {}

    // A name is the bytes of a line up to its line feed; a carriage return
    // before it is part of the name, as a file's name may end in one (but
    // on Windows, where none does). A NUL
    // byte, which ends a name for the system, is refused: the name would
    // name another file. source names the list in messages.
    void read(int fd, const std::string &source, std::vector<std::string> &names)
    {
        std::string line;
        size_t number = 1;
        char buffer[1 << 16];
        while (size_t got = readSome(fd, source, buffer, sizeof buffer)) {
            for (std::string_view rest(buffer, got); !rest.empty();) {
                size_t end = rest.find('\n');
                std::string_view piece = rest.substr(0, end);
                line.append(piece);
                // At once, each piece as it comes: a line of NUL bytes may have no end.
                if (piece.find('\0') != std::string_view::npos) refuseNul(line, source, number);
                if (end == std::string_view::npos) break;
                take(line, source, number++, names);
                rest.remove_prefix(end + 1);
            }
        }
        take(line, source, number, names);
    }

private:
    const ListLimits &limits_;
    uint64_t bytes_ = 0, names_ = 0;

    // One byte past the limit is enough to tell that the names go past it.
    size_t readSome(int fd, const std::string &source, char *buffer, size_t room)
    {
        uint64_t left = limits_.bytes - std::min(limits_.bytes, bytes_);
        room = static_cast<size_t>(std::min<uint64_t>(room, left == UINT64_MAX ? left : left + 1));
        std::ptrdiff_t got = room == 0 ? 0 : sysdeps::readSome(fd, buffer, room);
        if (got < 0) throw UsageError(source + ": cannot read the names: " + std::strerror(errno));
        bytes_ += static_cast<uint64_t>(got);
        if (bytes_ > limits_.bytes)
            throw UsageError(source + ": more than " + std::to_string(limits_.bytes) +
                             " bytes of file names, the limit on list-bytes (--limit list-bytes=N raises it)");
        return static_cast<size_t>(got);
    }

    static std::string where(const std::string &source, size_t number)
    {
        return source + ": line " + std::to_string(number) + ": ";
    }

    // The name shown is cut after shownBytes: no file name is that long.
    [[noreturn]] static void refuseNul(const std::string &line, const std::string &source, size_t number)
    {
        constexpr size_t shownBytes = 64;
        std::string shown = quotedDisplayText(line.substr(0, shownBytes)) + (line.size() > shownBytes ? "..." : "");
        throw UsageError(where(source, number) + shown + " holds a NUL byte, which no file name can hold");
    }

    void take(std::string &line, const std::string &source, size_t number, std::vector<std::string> &names)
    {
#ifdef _WIN32
        // No name on Windows ends in a carriage return: it is the CR LF line end of a list made there.
        if (!line.empty() && line.back() == '\r') line.pop_back();
#endif
        if (line.empty()) return;
        if (names_ == limits_.names)
            throw UsageError(where(source, number) + "more than " + std::to_string(limits_.names) +
                             " file names, the limit on list-names (--limit list-names=N raises it)");
        ++names_;
        names.push_back(std::move(line));
        line.clear();
    }
};

}  // namespace

namespace {

// A name that is a folder stands for the mesh files in it; the folders in
// it that could not be listed are said on standard error.
void expandFolders(std::vector<std::string> &names, BatchFiles &files, bool followLinks)
{
    for (std::string &name : names) {
        std::error_code error;
        if (!std::filesystem::is_directory(sysdeps::pathOf(name), error)) {
            files.names.push_back(std::move(name));
            files.seen.emplace_back();
            continue;
        }
        FolderFiles folder = meshFilesIn(name, followLinks);
        for (const UnreadableFolder &unreadable : folder.unreadable)
            std::cerr << "wextools: warning: " << displayName(unreadable.path) << ": " << unreadable.why << '\n';
        if (folder.files.empty())
            std::cerr << "wextools: warning: " << displayName(name)
                      << ": the folder holds no mesh files (.lwo, .obj, .json)\n";
        files.linksNotFollowed += folder.linksNotFollowed;
        files.foldersNotListed += folder.unreadable.size();
        for (FolderFile &file : folder.files) {
            files.names.push_back(std::move(file.path));
            files.seen.push_back(file.seen);
        }
    }
}

}  // namespace

BatchFiles batchFiles(const BatchOptions &options)
{
    std::vector<std::string> names;
    NameReader reader(options.listLimits);
    bool stdinRead = false;
    for (const std::string &file : options.files) {
        if (file != "-") {
            names.push_back(file);
        } else if (!stdinRead) {
            reader.read(sysdeps::standardInput, "standard input", names);
            stdinRead = true;
        }
    }
    for (const std::string &list : options.lists) {
        int fd = sysdeps::openToRead(list);
        if (fd < 0) throw UsageError("--list: " + list + ": cannot open the file: " + std::strerror(errno));
        try {
            reader.read(fd, "--list " + list, names);
        } catch (...) {
            sysdeps::closeFile(fd);
            throw;
        }
        sysdeps::closeFile(fd);
    }
    BatchFiles files;
    expandFolders(names, files, options.followLinks);
    if (files.names.empty())
        throw UsageError("batch: no mesh files named (give them or their folders, --list FILE, or - to read names "
                         "from standard input)");
    return files;
}

}  // namespace cli

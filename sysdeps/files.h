// Files opened and read by their UTF-8 names (sysdeps/names.h), as file
// descriptors of the C run-time: the one way the mesh readers and the
// program reach a file's bytes on every system. Each call that fails returns
// -1 (or nothing) with errno saying why; on Windows the system's error is
// told as the errno that means the same (sysdeps/system_error.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace sysdeps {

enum class FileKind : uint8_t { Regular, Folder, Pipe, Socket, Device, Other };

// Opens the file for reading only, not handed on to programs this one
// starts. withoutWaiting: a pipe that has no writer yet does not hold the
// call (a reader refuses one at once); a folder opens too, so that its kind
// can be told.
int openToRead(const std::string &name, bool withoutWaiting = false);
// Standard input, as a descriptor of its own that reads its bytes as they
// are (no line ends turned, no end at a Ctrl-Z).
int openStandardInput();
// Standard input itself, as the C run-time numbers it.
constexpr int standardInput = 0;
void closeFile(int descriptor);

// Which file an open file is: its device (on Windows its volume's serial
// number) and its number there (inode, or the file's index).
struct FileIdentity {
    uint64_t device = 0, file = 0;
    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};

// What the open file is, which it is, and the size of a regular file.
std::optional<FileKind> kindOf(int descriptor);
std::optional<FileIdentity> identityOf(int descriptor);
std::optional<uint64_t> regularFileSize(int descriptor);
// A descriptor opened withoutWaiting, made to wait for its data again.
void waitForData(int descriptor);

// Reads at most room bytes (0 at the end); a read cut short by a signal is
// made again.
std::ptrdiff_t readSome(int descriptor, char *into, size_t room);

}  // namespace sysdeps

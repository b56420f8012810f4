#include "sysdeps/console.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>

#include "sysdeps/names.h"
#include "sysdeps/system_error.h"

namespace sysdeps {
namespace {

HANDLE handleOf(Stream stream) { return GetStdHandle(stream == Stream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE); }

bool isConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// The bytes of a UTF-8 character not yet complete at the end of a write
// to a console, for each stream.
struct Carry {
    std::mutex mutex;
    std::string bytes;
};
Carry carries[2];

// Where a UTF-8 character that the end of text cuts short begins; the
// end itself when none is cut.
size_t cutCharacterStart(std::string_view text)
{
    for (size_t back = 1; back <= std::min<size_t>(3, text.size()); ++back) {
        auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: its lead is further back
        size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? text.size() - back : text.size();
    }
    return text.size();
}

int writeToConsole(HANDLE console, Stream stream, std::string_view data)
{
    Carry &carry = carries[stream == Stream::Output ? 0 : 1];
    std::lock_guard<std::mutex> lock(carry.mutex);
    std::string text = carry.bytes + std::string(data);
    size_t complete = cutCharacterStart(text);
    carry.bytes = text.substr(complete);
    std::wstring wide = wideOf(std::string_view(text).substr(0, complete));
    for (std::wstring_view left = wide; !left.empty();) {
        DWORD wrote = 0;
        DWORD asked = static_cast<DWORD>(std::min<size_t>(left.size(), 16384));
        if (!WriteConsoleW(console, left.data(), asked, &wrote, nullptr) || wrote == 0) return errnoOf(GetLastError());
        left.remove_prefix(wrote);
    }
    return 0;
}

int writeBytes(HANDLE handle, std::string_view data)
{
    while (!data.empty()) {
        DWORD wrote = 0;
        DWORD asked = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 30));
        if (!WriteFile(handle, data.data(), asked, &wrote, nullptr)) return errnoOf(GetLastError());
        if (wrote == 0) return EIO;
        data.remove_prefix(wrote);
    }
    return 0;
}

}  // namespace

bool isTerminal(Stream stream) { return isConsole(handleOf(stream)); }

int writeAll(Stream stream, std::string_view data)
{
    HANDLE handle = handleOf(stream);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return EBADF;
    return isConsole(handle) ? writeToConsole(handle, stream, data) : writeBytes(handle, data);
}

}  // namespace sysdeps

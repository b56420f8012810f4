#include "cli/display_text.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/platform.h"

namespace cli {
namespace {

bool isAscii(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string escaped(std::string_view bytes)
{
    std::string text;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            text += escape;
        }
    }
    return text;
}

// The bytes as the ANSI code page reads them, in UTF-8; false when the code
// page cannot read them all.
bool decode(std::string_view bytes, std::string &out)
{
    std::vector<PlatformWideChar> wide(bytes.size() * 2 + 2);
    int units = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
                                    static_cast<int>(wide.size()));
    if (units <= 0) return false;
    wide.resize(static_cast<size_t>(units));
    if (std::find(wide.begin(), wide.end(), PlatformWideChar{0xFFFD}) != wide.end()) return false;
    std::string utf8(wide.size() * 3 + 1, '\0');
    int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, utf8.data(), static_cast<int>(utf8.size()),
                                     nullptr, nullptr);
    if (length <= 0) return false;
    utf8.resize(static_cast<size_t>(length));
    out += utf8;
    return true;
}

}  // namespace

std::string decodeHostText(std::string_view bytes)
{
    if (isAscii(bytes)) return std::string(bytes);
    std::string text;
    if (decode(bytes, text)) return text;
    // Byte by byte, so that a byte the code page lacks spoils only itself.
    text.clear();
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) < 0x80) {
            text += c;
        } else if (!decode(std::string_view(&c, 1), text)) {
            text += escaped(std::string_view(&c, 1));
        }
    }
    return text;
}

}  // namespace cli

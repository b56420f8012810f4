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

// One byte at a time, so that a byte the code page lacks spoils only itself.
bool decodeByte(char byte, std::string &out)
{
    PlatformWideChar wide[2];
    int units = MultiByteToWideChar(CP_ACP, 0, &byte, 1, wide, 2);
    if (units != 1 || wide[0] == 0xFFFD) return false;
    char utf8[4];
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, 1, utf8, static_cast<int>(sizeof utf8), nullptr, nullptr);
    if (bytes <= 0) return false;
    out.append(utf8, static_cast<size_t>(bytes));
    return true;
}

}  // namespace

std::string decodeHostText(std::string_view bytes)
{
    if (isAscii(bytes)) return std::string(bytes);
    std::string text;
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) < 0x80) {
            text += c;
        } else if (!decodeByte(c, text)) {
            text += escaped(std::string_view(&c, 1));
        }
    }
    return text;
}

}  // namespace cli

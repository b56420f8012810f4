#include "cli/outputs/display_text.h"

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

// The length of the UTF-8 character at the start of text, or 0 when the
// bytes there are not one (a stray continuation byte, an overlong or cut
// sequence, a surrogate, past U+10FFFF).
size_t characterLength(std::string_view text)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80) return 0;
    if (lead == 0xE0 && byte(1) < 0xA0) return 0;   // overlong
    if (lead == 0xED && byte(1) >= 0xA0) return 0;  // surrogate
    if (lead == 0xF0 && byte(1) < 0x90) return 0;   // overlong
    if (lead == 0xF4 && byte(1) >= 0x90) return 0;  // past U+10FFFF
    return length;
}

void appendEscape(std::string &out, const char *format, unsigned value)
{
    char escape[8];
    std::snprintf(escape, sizeof escape, format, value);
    out += escape;
}

// A control character's code when the character at the start of text is one.
unsigned controlCode(std::string_view text, size_t length)
{
    auto lead = static_cast<unsigned char>(text[0]);
    if (length == 1 && (lead < 0x20 || lead == 0x7F)) return lead;
    if (length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[1]) <= 0x9F)
        return static_cast<unsigned char>(text[1]);
    return 0x100;
}

// What a text is shown for: a terminal, on which control characters are
// escaped too, or a JSON string, which holds them as they are.
enum class Shown { onTerminal, inJson };

// Whether showing the text escapes something: a byte that is not UTF-8, a
// control character on the terminal, or a backslash before the letter of
// an escape (x, and u on the terminal), which would look like one.
bool needsEscapes(std::string_view text, Shown shown)
{
    for (size_t i = 0; i < text.size();) {
        std::string_view rest = text.substr(i);
        size_t length = characterLength(rest);
        if (length == 0 || (shown == Shown::onTerminal && controlCode(rest, length) < 0x100)) return true;
        if (rest[0] == '\\' && rest.size() > 1 && (rest[1] == 'x' || (shown == Shown::onTerminal && rest[1] == 'u')))
            return true;
        i += length;
    }
    return false;
}

// The name with every backslash doubled, for the escapes of utf8Text and
// displayText to follow.
std::string doubledBackslashes(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        out += c;
        if (c == '\\') out += c;
    }
    return out;
}

std::string escapedText(std::string_view text, bool quoted)
{
    std::string out;
    out.reserve(text.size() + (quoted ? 2 : 0));
    if (quoted) out += '"';
    for (size_t i = 0; i < text.size();) {
        std::string_view rest = text.substr(i);
        size_t length = characterLength(rest);
        if (length == 0) {
            appendEscape(out, "\\x%02X", static_cast<unsigned char>(rest[0]));
            ++i;
            continue;
        }
        if (unsigned control = controlCode(rest, length); control < 0x100) {
            appendEscape(out, "\\u%04X", control);
        } else {
            if (quoted && (rest[0] == '"' || rest[0] == '\\')) out += '\\';
            out.append(rest.substr(0, length));
        }
        i += length;
    }
    if (quoted) out += '"';
    return out;
}

}  // namespace

std::string displayText(std::string_view text) { return escapedText(text, false); }

std::string utf8Text(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t length = characterLength(text.substr(i));
        if (length == 0) {
            appendEscape(out, "\\x%02X", static_cast<unsigned char>(text[i]));
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::string quotedDisplayText(std::string_view text) { return escapedText(text, true); }

std::string jsonName(std::string_view name)
{
    return needsEscapes(name, Shown::inJson) ? utf8Text(doubledBackslashes(name)) : std::string(name);
}

std::string displayName(std::string_view name)
{
    return needsEscapes(name, Shown::onTerminal) ? displayText(doubledBackslashes(name)) : std::string(name);
}

std::string terminalSafeJson(std::string json)
{
    std::string out;
    for (size_t i = 0; i < json.size(); ++i) {
        auto byte = static_cast<unsigned char>(json[i]);
        if (byte == 0x7F) {
            appendEscape(out, "\\u%04x", byte);
        } else if (byte == 0xC2 && i + 1 < json.size() && static_cast<unsigned char>(json[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(json[i + 1]) <= 0x9F) {
            appendEscape(out, "\\u%04x", static_cast<unsigned char>(json[++i]));
        } else {
            out += json[i];
        }
    }
    return out;
}

std::string decodeHostText(std::string_view bytes)
{
    if (isAscii(bytes)) return std::string(bytes);
    std::string text;
    if (decode(bytes, text)) return text;
    // Byte by byte, so that a byte the code page lacks spoils only itself.
    text.clear();
    for (char c : bytes)
        if (static_cast<unsigned char>(c) < 0x80)
            text += c;
        else if (!decode(std::string_view(&c, 1), text))
            text += escaped(std::string_view(&c, 1));
    return text;
}

}  // namespace cli

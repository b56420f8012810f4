// The code-page operations of the stand-in platform: UTF-8 and the ANSI code
// page to UTF-16 and back, behaving as the system's own do with flags 0.
//
// - Length -1 means a NUL-terminated input; the terminator is converted and
//   counted. Otherwise exactly that many input units are converted.
// - Output length 0 asks for the size the whole result needs.
// - A result that does not fit fails with 0; what fits has been written.
// - UTF-8 is decoded here: each maximal ill-formed subsequence becomes one
//   U+FFFD. A lone surrogate written as UTF-8 becomes U+FFFD too.
// - The ANSI code page goes through iconv. A UTF-16 unit it lacks becomes
//   '?' (or the given default character), so a character beyond U+FFFF
//   becomes two. In Windows-1252 the five unassigned
//   bytes stand for the C1 controls of the same value, both ways.
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/platform_settings.h"

namespace {

using WideText = std::u16string;

const uint32_t utf8CodePage = 65001u;
const char16_t replacementCharacter = 0xFFFD;
uint32_t ansiCodePage = 1252u;

bool isContinuation(unsigned char byte) { return (byte & 0xC0u) == 0x80u; }

// Number of bytes a sequence starting with lead has, 0 for a byte that
// starts none, and the range allowed for the second byte.
int utf8SequenceLength(unsigned char lead, unsigned char &low, unsigned char &high)
{
    low = 0x80;
    high = 0xBF;
    if (lead < 0x80) return 1;
    if (lead < 0xC2) return 0;
    if (lead < 0xE0) return 2;
    if (lead == 0xE0) low = 0xA0;   // no overlong three-byte forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
    if (lead < 0xF0) return 3;
    if (lead == 0xF0) low = 0x90;   // no overlong four-byte forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    if (lead < 0xF5) return 4;
    return 0;
}

void appendCodePoint(WideText &out, char32_t codePoint)
{
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
        return;
    }
    codePoint -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
}

WideText decodeUtf8(const unsigned char *in, size_t length)
{
    WideText out;
    out.reserve(length);
    size_t i = 0;
    while (i < length) {
        unsigned char low, high;
        int expected = utf8SequenceLength(in[i], low, high);
        if (expected == 1) {
            out.push_back(in[i++]);
            continue;
        }
        if (expected == 0) {
            out.push_back(replacementCharacter);
            ++i;
            continue;
        }
        char32_t codePoint = in[i] & (0xFFu >> (expected + 1));
        size_t taken = 1;
        while (taken < static_cast<size_t>(expected) && i + taken < length) {
            unsigned char byte = in[i + taken];
            bool allowed = taken == 1 ? (byte >= low && byte <= high) : isContinuation(byte);
            if (!allowed) break;
            codePoint = (codePoint << 6) | (byte & 0x3Fu);
            ++taken;
        }
        if (taken == static_cast<size_t>(expected))
            appendCodePoint(out, codePoint);
        else
            out.push_back(replacementCharacter);  // the valid beginning of a sequence, cut short
        i += taken;
    }
    return out;
}

void appendUtf8(std::string &out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

std::string encodeUtf8(const char16_t *in, size_t length)
{
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        char32_t codePoint = in[i];
        if (isHighSurrogate(in[i]) && i + 1 < length && isLowSurrogate(in[i + 1])) {
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (in[i + 1] - 0xDC00u);
            ++i;
        } else if (isHighSurrogate(in[i]) || isLowSurrogate(in[i])) {
            codePoint = replacementCharacter;
        }
        appendUtf8(out, codePoint);
    }
    return out;
}

// The iconv name of a Windows code page; iconv_open tells whether it knows it.
std::string iconvName(uint32_t codePage) { return "CP" + std::to_string(codePage); }

bool isCp1252ControlGap(uint32_t value)
{
    return value == 0x81 || value == 0x8D || value == 0x8F || value == 0x90 || value == 0x9D;
}

// One conversion through iconv. At a unit the target lacks (or the source
// does not have), onInvalid appends its replacement and says how many source
// bytes to skip.
template <typename OnInvalid>
bool convertWithIconv(const char *to, const char *from, const char *in, size_t inBytes, std::string &out,
                      OnInvalid onInvalid)
{
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    char chunk[256];
    while (inBytes > 0) {
        char *input = const_cast<char *>(in);
        char *output = chunk;
        size_t outLeft = sizeof chunk;
        size_t done = iconv(converter, &input, &inBytes, &output, &outLeft);
        out.append(chunk, sizeof chunk - outLeft);
        in = input;
        if (done != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        size_t skip = onInvalid(in, inBytes, out);  // EILSEQ, or EINVAL at a cut-short end
        in += skip;
        inBytes -= skip;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(converter);
    return true;
}

bool decodeAnsi(uint32_t codePage, const char *in, size_t length, WideText &wide)
{
    std::string bytes;
    bool converted = convertWithIconv("UTF-16LE", iconvName(codePage).c_str(), in, length, bytes,
                                      [codePage](const char *at, size_t, std::string &out) -> size_t {
                                          unsigned char byte = static_cast<unsigned char>(*at);
                                          char16_t unit = codePage == 1252u && isCp1252ControlGap(byte)
                                                              ? byte
                                                              : replacementCharacter;
                                          out.push_back(static_cast<char>(unit & 0xFF));
                                          out.push_back(static_cast<char>(unit >> 8));
                                          return 1;
                                      });
    if (!converted) return false;
    wide.resize(bytes.size() / 2);
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return true;
}

bool encodeAnsi(uint32_t codePage, const char16_t *in, size_t length, char defaultChar, bool &usedDefault,
                std::string &out)
{
    std::string source;
    source.reserve(2 * length);
    for (size_t i = 0; i < length; ++i) {
        source.push_back(static_cast<char>(in[i] & 0xFF));
        source.push_back(static_cast<char>(in[i] >> 8));
    }
    return convertWithIconv(iconvName(codePage).c_str(), "UTF-16LE", source.data(), source.size(), out,
                            [&](const char *at, size_t left, std::string &result) -> size_t {
                                char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(at[0]) |
                                                                      (static_cast<unsigned char>(at[1]) << 8));
                                if (codePage == 1252u && isCp1252ControlGap(unit)) {
                                    result.push_back(static_cast<char>(unit));
                                    return 2;
                                }
                                result.push_back(defaultChar);
                                usedDefault = true;
                                // The system replaces UTF-16 units, not characters: a
                                // character beyond U+FFFF, two units, gives two.
                                if (isHighSurrogate(unit) && left >= 4) {
                                    char16_t next = static_cast<char16_t>(static_cast<unsigned char>(at[2]) |
                                                                          (static_cast<unsigned char>(at[3]) << 8));
                                    if (isLowSurrogate(next)) {
                                        result.push_back(defaultChar);
                                        return 4;
                                    }
                                }
                                return left < 2 ? left : 2;
                            });
}

// The code page a call names: the ANSI one for CP_ACP, 0 when unknown here.
uint32_t resolveCodePage(uint32_t codePage)
{
    if (codePage == CP_ACP) return ansiCodePage;
    if (codePage == utf8CodePage) return utf8CodePage;
    if (codePage == ansiCodePage) return ansiCodePage;
    return 0;
}

// Copies a result into the caller's buffer as the system does: the needed
// size when the buffer length is 0, the count when it fits, otherwise what
// fits and 0.
template <typename Unit>
int deliver(const Unit *result, size_t count, Unit *output, int outputLength)
{
    if (count == 0) return 0;
    if (outputLength == 0) return static_cast<int>(count);
    size_t room = static_cast<size_t>(outputLength);
    std::memcpy(output, result, (count < room ? count : room) * sizeof(Unit));
    return count <= room ? static_cast<int>(count) : 0;
}

bool validLengths(const void *input, int inputLength, const void *output, int outputLength)
{
    if (input == nullptr || inputLength == 0 || inputLength < -1) return false;
    if (outputLength < 0 || (outputLength > 0 && output == nullptr)) return false;
    return output != input;
}

}  // namespace

extern "C" int MultiByteToWideChar(uint32_t codePage, uint32_t flags, const char *input, int inputLength,
                                   PlatformWideChar *output, int outputLength)
{
    uint32_t resolved = resolveCodePage(codePage);
    if (resolved == 0 || flags != 0 || !validLengths(input, inputLength, output, outputLength)) return 0;
    size_t length = inputLength == -1 ? std::strlen(input) + 1 : static_cast<size_t>(inputLength);

    WideText wide;
    if (resolved == utf8CodePage)
        wide = decodeUtf8(reinterpret_cast<const unsigned char *>(input), length);
    else if (!decodeAnsi(resolved, input, length, wide))
        return 0;
    static_assert(sizeof(PlatformWideChar) == sizeof(char16_t));
    return deliver(reinterpret_cast<const PlatformWideChar *>(wide.data()), wide.size(), output, outputLength);
}

extern "C" int WideCharToMultiByte(uint32_t codePage, uint32_t flags, const PlatformWideChar *input, int inputLength,
                                   char *output, int outputLength, const char *defaultChar, int *usedDefault)
{
    uint32_t resolved = resolveCodePage(codePage);
    if (resolved == 0 || flags != 0 || !validLengths(input, inputLength, output, outputLength)) return 0;
    const char16_t *units = reinterpret_cast<const char16_t *>(input);
    size_t length = static_cast<size_t>(inputLength);
    if (inputLength == -1) {
        length = 0;
        while (units[length] != 0) ++length;
        ++length;
    }

    std::string bytes;
    if (resolved == utf8CodePage) {
        if (defaultChar != nullptr || usedDefault != nullptr) return 0;  // not allowed for UTF-8
        bytes = encodeUtf8(units, length);
    } else {
        bool replaced = false;
        if (!encodeAnsi(resolved, units, length, defaultChar != nullptr ? *defaultChar : '?', replaced, bytes))
            return 0;
        if (usedDefault != nullptr) *usedDefault = replaced ? 1 : 0;
    }
    return deliver(bytes.data(), bytes.size(), output, outputLength);
}

extern "C" int platformSetAnsiCodePage(uint32_t codePage)
{
    if (codePage != utf8CodePage) {
        iconv_t probe = iconv_open("UTF-16LE", iconvName(codePage).c_str());
        if (probe == reinterpret_cast<iconv_t>(-1)) return 0;
        iconv_close(probe);
    }
    ansiCodePage = codePage;
    return 1;
}

extern "C" uint32_t platformAnsiCodePage(void) { return ansiCodePage; }

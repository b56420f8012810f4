// Pieces of text handling the readers share: how a token of a file is shown
// in a message, and numbers read from their decimal text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace meshio::detail {

// A text from a file as a message shows it: in double quotes, control
// characters, quotes, backslashes and bytes that are not UTF-8 escaped
// (\n, \t, \", \\, \xNN, \u0085), and cut after 40 characters with "..."
// so that a huge token makes a line of sensible length.
std::string quoted(std::string_view text);

// Whether text is a number by JSON's grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(std::string_view text);

// Whether text is a decimal number as OBJ writers put them: a sign, digits
// with at most one decimal point (".5" and "5." too), an optional exponent.
bool isObjNumber(std::string_view text);

// A number of the grammars above as a float, correctly rounded; one that
// rounds to zero is a zero of its sign. nullopt when it is too large in
// magnitude for a float.
std::optional<float> toFloat(std::string_view number);

// The start of a decimal at at, scanned no further than end: a sign, digits,
// a point, digits, each part there or not; where the scan stopped, and the
// digits together as one number (exact for the first 19 of them).
struct DecimalScan {
    const char *stop = nullptr;
    uint64_t digits = 0;
    uint32_t whole = 0;     // how many digits come before the point
    uint32_t fraction = 0;  // how many after it
    char sign = 0;          // '+', '-' or 0 for none
    bool point = false;

    uint32_t count() const { return whole + fraction; }
};

inline DecimalScan scanDecimal(const char *at, const char *end)
{
    DecimalScan scan;
    if (at < end && (*at == '-' || *at == '+')) scan.sign = *at++;
    uint64_t digits = 0;
    const char *first = at;
    for (unsigned digit; at < end && (digit = static_cast<unsigned char>(*at) - '0') < 10; ++at)
        digits = digits * 10 + digit;
    scan.whole = static_cast<uint32_t>(at - first);
    if (at < end && *at == '.') {
        scan.point = true;
        first = ++at;
        for (unsigned digit; at < end && (digit = static_cast<unsigned char>(*at) - '0') < 10; ++at)
            digits = digits * 10 + digit;
        scan.fraction = static_cast<uint32_t>(at - first);
    }
    scan.digits = digits;
    scan.stop = at;
    return scan;
}

// digits / 10^scale as the nearest float, when that is one division of two
// floats that hold them exactly (digits below 2^24, scale at most 10), which
// IEEE division rounds correctly; nullopt otherwise.
inline std::optional<float> exactDecimal(uint64_t digits, uint32_t scale)
{
    static constexpr float powers[] = {1, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    if (digits >= (uint64_t{1} << 24) || scale > 10) return std::nullopt;
    return static_cast<float>(digits) / powers[scale];
}

// Decimal digits alone ("007" too) as a value, nullopt when they are not all
// digits or the value does not fit in 64 bits.
std::optional<uint64_t> toWhole(std::string_view digits);

// The length of the UTF-8 sequence that starts at text[i] (1 to 4), or 0
// when the bytes there are not one.
size_t utf8Length(std::string_view text, size_t i);

// Whether text is well-formed UTF-8.
bool isUtf8(std::string_view text);

}  // namespace meshio::detail

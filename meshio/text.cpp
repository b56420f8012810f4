#include "meshio/text.h"

#include <algorithm>
#include <charconv>

namespace meshio::detail {
namespace {

constexpr size_t shownCharacters = 40;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

size_t utf8Length(std::string_view text, size_t i)
{
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    unsigned char second = byte(i + 1);
    bool overlong = (lead == 0xE0 && second < 0xA0) || (lead == 0xF0 && second < 0x90);
    bool surrogate = lead == 0xED && second >= 0xA0;
    bool beyond = lead == 0xF4 && second >= 0x90;
    return overlong || surrogate || beyond ? 0 : length;
}

namespace {

void appendHex(std::string &out, const char *lead, unsigned value, int digits)
{
    static const char hex[] = "0123456789abcdef";
    out += lead;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += hex[(value >> shift) & 0xF];
}

// Digits from text[i]; returns where they end.
size_t skipDigits(std::string_view text, size_t i)
{
    while (i < text.size() && isDigit(text[i])) ++i;
    return i;
}

// An exponent from text[i] ("e", a sign, digits) when there is one; returns
// where the text then ends, or npos when the exponent is malformed.
size_t skipExponent(std::string_view text, size_t i)
{
    if (i == text.size() || (text[i] != 'e' && text[i] != 'E')) return i;
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = skipDigits(text, i);
    return digits == i ? std::string_view::npos : digits;
}

// The power of ten of a number's first significant digit ("123" 2, "0.05"
// -2), its exponent included: enough to tell a number too large for a float
// from one too small, which from_chars report alike.
int64_t magnitude(std::string_view number)
{
    size_t i = 0;
    int64_t power = 0;
    bool found = false;
    for (; i < number.size() && isDigit(number[i]); ++i)
        if (found)
            ++power;
        else if (number[i] != '0')
            found = true;
    if (i < number.size() && number[i] == '.') {
        for (++i; i < number.size() && isDigit(number[i]) && !found; ++i) {
            --power;
            found = number[i] != '0';
        }
        i = skipDigits(number, i);
    }
    int64_t exponent = 0;
    if (i < number.size()) {  // the exponent: 'e', a sign, digits
        size_t k = i + 1;
        bool negative = k < number.size() && number[k] == '-';
        k += k < number.size() && (number[k] == '-' || number[k] == '+');
        for (; k < number.size(); ++k) exponent = std::min<int64_t>(exponent * 10 + (number[k] - '0'), 100000000);
        exponent = negative ? -exponent : exponent;
    }
    return power + exponent;
}

}  // namespace

std::string quoted(std::string_view text)
{
    std::string out = "\"";
    size_t shown = 0, i = 0;
    for (; i < text.size() && shown < shownCharacters; ++shown) {
        auto c = static_cast<unsigned char>(text[i]);
        size_t length = utf8Length(text, i);
        if (length == 0) {
            appendHex(out, "\\x", c, 2);
            ++i;
            continue;
        }
        if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            appendHex(out, "\\u", static_cast<unsigned char>(text[i + 1]), 4);  // C1 controls
        } else if (length > 1) {
            out.append(text.substr(i, length));
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            appendHex(out, "\\x", c, 2);
        } else {
            out += static_cast<char>(c);
        }
        i += length;
    }
    if (i < text.size()) out += "...";
    return out + "\"";
}

bool isJsonNumber(std::string_view text)
{
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    if (text[i] == '0')
        ++i;
    else if (isDigit(text[i]))
        i = skipDigits(text, i);
    else
        return false;
    if (i < text.size() && text[i] == '.') {
        size_t digits = skipDigits(text, i + 1);
        if (digits == i + 1) return false;
        i = digits;
    }
    return skipExponent(text, i) == text.size();
}

bool isObjNumber(std::string_view text)
{
    size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    size_t whole = skipDigits(text, i);
    size_t end = whole;
    if (end < text.size() && text[end] == '.') end = skipDigits(text, end + 1);
    bool anyDigit = whole > i || end > whole + 1;
    return anyDigit && skipExponent(text, end) == text.size();
}

namespace {

// A decimal without exponent or sign as exactDecimal takes it; nullopt for
// any other number and for one of more digits than it takes.
std::optional<float> shortDecimal(std::string_view number)
{
    uint64_t digits = 0;
    uint32_t count = 0, scale = 0;
    bool point = false;
    for (char c : number) {
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (!isDigit(c) || ++count > 8) return std::nullopt;
        digits = digits * 10 + static_cast<uint64_t>(c - '0');
        scale += point;
    }
    if (count == 0) return std::nullopt;
    return exactDecimal(digits, scale);
}

}  // namespace

std::optional<float> toFloat(std::string_view number)
{
    bool negative = !number.empty() && number[0] == '-';
    if (!number.empty() && (number[0] == '+' || number[0] == '-'))
        number.remove_prefix(1);  // from_chars takes no '+'; the sign goes on at the end
    if (std::optional<float> value = shortDecimal(number)) return negative ? -*value : *value;
    float value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
        if (magnitude(number) > 0) return std::nullopt;
        value = 0;
    }
    return negative ? -value : value;
}

std::optional<uint64_t> toWhole(std::string_view digits)
{
    uint64_t value = 0;
    if (digits.empty() || !isDigit(digits[0])) return std::nullopt;
    if (digits.size() <= 9) {  // no overflow to watch for: the indices of most meshes
        for (char c : digits) {
            if (!isDigit(c)) return std::nullopt;
            value = value * 10 + static_cast<uint64_t>(c - '0');
        }
        return value;
    }
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

bool isUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        size_t length = utf8Length(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

}  // namespace meshio::detail

// JSON text read front to back a value at a time, a block at a time, as a
// reader of one format on top of it asks: the next value's kind, an object's
// members and an array's elements handed to the reader, strings, numbers and
// literals checked against JSON's grammar, anything else passed over as
// checked JSON. Text that is not JSON is refused with its line and column
// (bytes from 1; LF, CR LF and CR each end a line).
//
// The common case goes straight through the block at hand: a string of
// printable ASCII with no escape is a view of the block, a number is checked
// and its digits added up in one pass. Escapes, other UTF-8, a token that
// runs to the end of the block and every malformed token take the careful
// path, which copies and says what is wrong.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "meshio/input.h"
#include "meshio/text.h"

namespace meshio::detail {

enum class JsonValue : uint8_t { Object, Array, String, Number, Literal, None };

// What a string is read for: checked only; a member name or a type, of which
// the first keptText bytes are kept; a name, kept whole, within the limit on
// name bytes and without U+0000.
enum class StringUse : uint8_t { Skip, Short, Name };

// A string's text, valid until the next read. For a Short string, whole
// tells whether the text is all of it.
struct JsonText {
    std::string_view text;
    bool whole = true;
};

// A number as the text writes it, valid until the next read, and what it
// is: Whole, digits alone that 64 bits hold, their value in digits; Decimal,
// a sign, digits and a fraction of at most 19 digits in all, digits / 10^scale;
// Other, any other number.
struct JsonNumber {
    enum Form : uint8_t { Whole, Decimal, Other };
    std::string_view text;
    uint64_t digits = 0;
    uint32_t scale = 0;
    Form form = Other;
    bool negative = false;
};

// What a name breaks; the reader says so where the name stands.
enum class NameFault : uint8_t { HoldsNul, PastLimit };
using NameFailure = std::function<void(NameFault)>;

class JsonLexer {
public:
    // A number longer than this is refused rather than kept.
    static constexpr size_t longestNumber = 1024;
    // Of a member name or a type text, this much is kept: enough to tell
    // every known one and to show the start of any other.
    static constexpr size_t keptText = 256;

    // nameBytes: the longest name; failName is called (and throws) when a
    // name breaks a rule of names.
    JsonLexer(Input &in, uint64_t nameBytes, NameFailure failName);

    // Past a byte order mark at the start of the text.
    void start();

    // Past the blanks: the next byte, or -1 at the end of the text.
    int peek()
    {
        while (true) {
            while (in_.p < in_.end) {
                const char c = *in_.p;
                if (static_cast<unsigned char>(c) > ' ') return static_cast<unsigned char>(c);
                if (c == ' ' || c == '\t')
                    ++in_.p;
                else if (c == '\n' || c == '\r')
                    newLine();
                else
                    return static_cast<unsigned char>(c);
            }
            if (!in_.more()) return -1;
        }
    }

    // The kind of the value ahead, past the blanks; None for a byte that
    // starts no value. A literal ahead is checked to be true, false or null.
    JsonValue valueAhead()
    {
        const int c = peek();
        if (c == '"') return JsonValue::String;
        if ((c >= '0' && c <= '9') || c == '-') return JsonValue::Number;
        if (c == '{') return JsonValue::Object;
        if (c == '[') return JsonValue::Array;
        if (c == 't' || c == 'f' || c == 'n') {
            literalLength();
            return JsonValue::Literal;
        }
        return JsonValue::None;
    }

    // The members of the object ahead: pick(name) gives the index the
    // reader knows the member by, or -1 for one it passes over; then, the
    // value ahead, read(index) reads it, or it is checked and passed over.
    template <class Pick, class Read>
    void object(Pick &&pick, Read &&read)
    {
        ++in_.p;  // '{'
        if (peek() == '}') {
            ++in_.p;
            return;
        }
        while (true) {
            if (peek() != '"') failExpected("a member name in double quotes");
            const int index = pick(string(StringUse::Short));
            if (peek() != ':') failExpected("':' after the member name");
            ++in_.p;
            if (valueAhead() == JsonValue::None) failExpected("a value");
            if (index >= 0)
                read(index);
            else
                skipValue();
            const int c = peek();
            if (c != ',' && c != '}') failExpected("',' or '}' after a member");
            ++in_.p;
            if (c == '}') return;
        }
    }

    // The elements of the array ahead, each handed to element(index) with
    // its value ahead.
    template <class Element>
    void array(Element &&element)
    {
        ++in_.p;  // '['
        if (peek() == ']') {
            ++in_.p;
            return;
        }
        for (uint64_t index = 0;; ++index) {
            if (valueAhead() == JsonValue::None) failExpected("a value");
            element(index);
            const int c = peek();
            if (c != ',' && c != ']') failExpected("',' or ']' after an element");
            ++in_.p;
            if (c == ']') return;
        }
    }

    // Any value ahead, checked as JSON and passed over, at any depth.
    void skipValue();

    // The string ahead, its escapes and UTF-8 checked.
    JsonText string(StringUse use)
    {
        const char *begin = in_.p + 1;
        const char *at = plainRun(begin);
        if (at < in_.end && *at == '"') {
            in_.p = at + 1;
            return plainString(std::string_view(begin, static_cast<size_t>(at - begin)), use);
        }
        return escapedString(use);
    }

    // The number ahead, checked against JSON's grammar. Always inlined: a
    // whole number read at once is most of what a mesh's text holds, and a
    // call would cost about as much as the reading.
    [[gnu::always_inline]] JsonNumber number()
    {
        // At once: a minus sign, digits, a fraction, of at most 19 digits,
        // ending in the block; anything else (an exponent too) the careful
        // way.
        const char *const at = in_.p;
        const DecimalScan scan = scanDecimal(at, in_.end);
        const bool grammar = scan.sign != '+' && scan.whole > 0 && (at[scan.sign != 0] != '0' || scan.whole == 1) &&
                             (!scan.point || scan.fraction > 0);
        if (!grammar || scan.count() > 19 || scan.stop == in_.end || isNumberByte(*scan.stop)) return otherNumber();
        in_.p = scan.stop;
        JsonNumber number;
        number.text = std::string_view(at, static_cast<size_t>(scan.stop - at));
        number.digits = scan.digits;
        number.scale = scan.fraction;
        number.form = scan.sign == 0 && !scan.point ? JsonNumber::Whole : JsonNumber::Decimal;
        number.negative = scan.sign == '-';
        return number;
    }

    // true, false or null ahead, passed over; true when it is null.
    bool literal()
    {
        const bool null = *in_.p == 'n';
        in_.p += literalLength();
        return null;
    }

    // Where the next byte is, "line 3, column 7", and a failure there.
    std::string lineAndColumn() const;
    [[noreturn]] void failSyntax(const std::string &what) const;
    // "expected what, found" the next byte or the end of the text.
    [[noreturn]] void failExpected(const std::string &what);

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static bool isNumberByte(char c) { return isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }
    // A byte that stands for itself in a string: printable ASCII but for
    // the quote and the backslash.
    static bool isPlain(char c)
    {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0x20 && b < 0x80 && c != '"' && c != '\\';
    }

    // Where the plain bytes from at end in the block: eight at a time while
    // eight are at hand, the bytes of a word tested together. A quote or a
    // backslash makes a zero byte of the word xor'ed with it, a byte below
    // 0x20 borrows when 0x20 is taken from it, one from 0x80 up has its top
    // bit set; a borrow runs only upwards, so the lowest top bit so marked
    // (the first byte, read little-endian) is the first byte not plain.
    const char *plainRun(const char *at) const
    {
        constexpr uint64_t ones = 0x0101010101010101u, tops = 0x8080808080808080u;
        if constexpr (std::endian::native == std::endian::little) {
            auto zeroByte = [](uint64_t w) { return (w - ones) & ~w; };
            while (in_.end - at >= 8) {
                uint64_t w;
                std::memcpy(&w, at, 8);
                const uint64_t stops =
                    (zeroByte(w ^ (ones * '"')) | zeroByte(w ^ (ones * '\\')) | ((w - ones * 0x20) & ~w) | w) & tops;
                if (stops != 0) return at + std::countr_zero(stops) / 8;
                at += 8;
            }
        }
        while (at < in_.end && isPlain(*at)) ++at;
        return at;
    }

    // Past a line end at hand, CR LF as one.
    void newLine()
    {
        const bool cr = *in_.p == '\r';
        ++in_.p;
        if (cr && in_.have(1) && *in_.p == '\n') ++in_.p;
        ++line_;
        lineStart_ = in_.offset();
    }

    JsonText plainString(std::string_view text, StringUse use) const
    {
        if (use == StringUse::Short && text.size() > keptText) return {text.substr(0, keptText), false};
        if (use == StringUse::Name && text.size() > nameBytes_) failName_(NameFault::PastLimit);
        return {text, true};
    }
    JsonText escapedString(StringUse use);
    void keep(StringUse use, std::string_view bytes);
    uint32_t escape();
    uint32_t hex4();
    JsonNumber otherNumber();
    size_t literalLength();
    void skipMemberName();

    Input &in_;
    const uint64_t nameBytes_;
    NameFailure failName_;
    uint64_t line_ = 1;
    uint64_t lineStart_ = 0;  // the offset where the line starts
    std::string kept_;        // the text of a string that is not a view of the block
    bool whole_ = true;       // kept_ is the whole of a Short string
    std::vector<bool> open_;  // the objects (true) and arrays open in a value passed over
};

}  // namespace meshio::detail

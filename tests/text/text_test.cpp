// The text helpers, called directly: decimal formatting and the conversion
// of names to the ANSI code page (Windows-1252, the platform's default).
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "text/text.h"

namespace {

struct DecimalCase {
    int32_t value;
    uint32_t flags;
    std::string written;  // the characters written, a NUL included when asked for
    int32_t result;
};

TEST(FormatDecimal, WritesSignFillAndDigits)
{
    const DecimalCase cases[] = {
        {0, 0, "0", 1},
        {42, 0x100, std::string("42\0", 3), 2},
        {305, 9, "      305", 9},
        {-5, 4, "-  5", 4},
        {-5, 0x804, "-005", 4},
        {7, 0x800, "7", 1},
        {305, 2, "305", 3},
        {INT32_MIN, 0, "-2147483648", 11},
        {INT32_MAX, 0x100 | 0x800 | 12, std::string("002147483647\0", 13), 12},
        {-1, 0x1F, "-" + std::string(29, ' ') + "1", 31},
    };
    for (const DecimalCase &c : cases) {
        char out[40];
        std::memset(out, '#', sizeof out);
        int32_t result = formatDecimal(c.value, out, c.flags);
        EXPECT_EQ(result, c.result) << c.value << " flags " << c.flags;
        EXPECT_EQ(std::string(out, c.written.size()), c.written) << c.value << " flags " << c.flags;
        EXPECT_EQ(out[c.written.size()], '#') << "wrote past the text for " << c.value;
    }
}

struct ConversionCase {
    const char *what;
    std::string input;
    int32_t outSize;
    std::string expected;
};

TEST(Utf8ToAnsi, ConvertsOrHandsBackATerminatedEmptyText)
{
    const ConversionCase cases[] = {
        {"empty", "", 1024, ""},
        {"ascii", "Metal_01 Rough", 1024, "Metal_01 Rough"},
        {"characters of Windows-1252", "Caf\xC3\xA9 \xE2\x82\xAC", 1024, "Caf\xE9 \x80"},
        {"a character outside Windows-1252",
         "A\xE4\xB8\xAD"
         "B",
         1024, "A?B"},
        {"a character beyond U+FFFF, two UTF-16 units",
         "A\xF0\x9F\x98\x80"
         "B",
         1024, "A??B"},
        {"invalid UTF-8",
         "A\xFF"
         "B\x80",
         1024, "A?B?"},
        {"fills the output exactly", "abc", 4, "abc"},
        {"one byte too many for the output", "abcd", 4, ""},
        {"1023 characters fit", std::string(1023, 'n'), 1024, std::string(1023, 'n')},
        {"1024 characters do not fit the scratch", std::string(1024, 'n'), 2048, ""},
        {"fits the scratch, not the output", std::string(600, 'n'), 512, ""},
    };
    for (const ConversionCase &c : cases) {
        std::string out(static_cast<size_t>(c.outSize), 'x');
        char *result = utf8ToAnsi(out.data(), c.input.c_str(), c.outSize);
        EXPECT_EQ(result, out.data()) << c.what;
        ASSERT_NE(out.find('\0'), std::string::npos) << c.what << ": not terminated";
        EXPECT_EQ(std::string(out.c_str()), c.expected) << c.what;
    }
}

}  // namespace

// The stand-in platform's code-page operations, where the platform is ours:
// what the module relies on them doing as the system's own do with flags 0.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform_settings.h"

namespace {

std::u16string toWide(const std::string &in, int length, int room, int *result)
{
    std::vector<PlatformWideChar> out(static_cast<size_t>(room) + 1, 0x7777);
    *result = MultiByteToWideChar(CP_UTF8, 0, in.c_str(), length, out.data(), room);
    int written = *result < room ? *result : room;
    return std::u16string(out.begin(), out.begin() + (written > 0 ? written : 0));
}

struct DecodeCase {
    const char *what;
    std::string input;
    std::u16string expected;  // the terminator included
};

TEST(PlatformCodePage, DecodesUtf8ReplacingEachIllFormedPart)
{
    const DecodeCase cases[] = {
        {"empty", "", std::u16string(1, u'\0')},
        {"two- and three-byte characters", "\xC3\xA9\xE2\x82\xAC", std::u16string(u"\u00E9\u20AC") + u'\0'},
        {"a four-byte character is a surrogate pair", "\xF0\x9F\x98\x80", std::u16string(u"\U0001F600") + u'\0'},
        {"lone bytes",
         "A\xFF\x80"
         "B",
         std::u16string(u"A\uFFFD\uFFFDB") + u'\0'},
        {"a sequence cut short is one replacement",
         "\xE2\x82"
         "A",
         std::u16string(u"\uFFFDA") + u'\0'},
        {"an overlong form", "\xC0\x80", std::u16string(u"\uFFFD\uFFFD") + u'\0'},
        {"an encoded surrogate", "\xED\xA0\x80", std::u16string(u"\uFFFD\uFFFD\uFFFD") + u'\0'},
    };
    for (const DecodeCase &c : cases) {
        int result = 0;
        std::u16string wide = toWide(c.input, -1, 64, &result);
        EXPECT_EQ(result, static_cast<int>(c.expected.size())) << c.what;
        EXPECT_TRUE(wide == c.expected) << c.what;
    }
}

TEST(PlatformCodePage, LengthsAndRoom)
{
    int result = 0;
    toWide("abc", -1, 0, &result);
    EXPECT_EQ(result, 4) << "room 0 asks for the size, terminator counted";
    EXPECT_TRUE(toWide("abc", 2, 8, &result) == u"ab") << "an explicit length converts no terminator";
    EXPECT_EQ(result, 2);
    toWide("abc", -1, 3, &result);
    EXPECT_EQ(result, 0) << "no room for the terminator fails";

    const PlatformWideChar wide[] = {u'a', 0x00E9, 0x4E2D, 0xD800, 0};
    char out[16] = {};
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, out, sizeof out, nullptr, nullptr), 5);
    EXPECT_EQ(std::string(out), "a\xE9??");
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, out, 4, nullptr, nullptr), 0);
    const PlatformWideChar pair[] = {u'a', 0xD83D, 0xDE00, u'b', 0};  // one character, two units
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, pair, -1, out, sizeof out, nullptr, nullptr), 5);
    EXPECT_EQ(std::string(out), "a??b") << "each unit the code page lacks becomes one default character";
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, sizeof out, nullptr, nullptr), 10);
    EXPECT_EQ(std::string(out), "a\xC3\xA9\xE4\xB8\xAD\xEF\xBF\xBD") << "a lone surrogate becomes U+FFFD";
}

// Puts the default ANSI code page back however the test ends.
struct RestoreAnsiCodePage {
    ~RestoreAnsiCodePage() { platformSetAnsiCodePage(1252); }
};

TEST(PlatformCodePage, TheAnsiCodePageIsASetting)
{
    RestoreAnsiCodePage restore;
    ASSERT_EQ(platformAnsiCodePage(), 1252u);
    const PlatformWideChar wide[] = {0x0416, 0x20AC, 0};  // Cyrillic Zhe, the euro sign
    char out[8] = {};
    ASSERT_EQ(platformSetAnsiCodePage(1251), 1);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, out, sizeof out, nullptr, nullptr), 3);
    EXPECT_EQ(std::string(out), "\xC6\x88");
    EXPECT_EQ(platformSetAnsiCodePage(4242), 0) << "an unknown code page is refused";
    EXPECT_EQ(platformAnsiCodePage(), 1251u);
    EXPECT_EQ(platformSetAnsiCodePage(1252), 1);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, out, sizeof out, nullptr, nullptr), 3);
    EXPECT_EQ(std::string(out), "?\x80");
}

}  // namespace
#endif

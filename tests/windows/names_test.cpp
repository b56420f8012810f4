// Names between the program's UTF-8 and Windows' UTF-16: every name the
// system gives comes back to it unchanged, lone surrogates too (which
// Windows allows in names and Wine's file systems cannot hold, so that only
// the conversion itself is tested here).
#include <gtest/gtest.h>

#include "sysdeps/names.h"

namespace {

struct NameCase {
    const char *what;
    std::wstring wide;
    std::string utf8;
};

TEST(Names, EveryWideNameComesBackUnchanged)
{
    const NameCase cases[] = {
        {"ASCII", L"mesh.lwo", "mesh.lwo"},
        {"two and three bytes", L"caf\u00e9-\u7f51\u683c", "caf\xC3\xA9-\xE7\xBD\x91\xE6\xA0\xBC"},
        {"a surrogate pair, four bytes", L"\xD834\xDD1E.obj", "\xF0\x9D\x84\x9E.obj"},
        {"a lone high surrogate", L"lone\xD800.json", "lone\xED\xA0\x80.json"},
        {"a lone low surrogate, last", L"end\xDC00", "end\xED\xB0\x80"},
        {"a low surrogate before a high one", L"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80"},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sysdeps::utf8Of(c.wide), c.utf8);
        EXPECT_EQ(sysdeps::wideOf(c.utf8), c.wide);
        EXPECT_EQ(sysdeps::nameOf(sysdeps::pathOf(c.utf8)), c.utf8);
    }
}

// Bytes that begin no UTF-8 character come from no name the system gave:
// each is U+FFFD, and what follows is read on.
TEST(Names, BytesThatAreNoUtf8BecomeReplacementCharacters)
{
    const std::pair<std::string, std::wstring> cases[] = {
        {"a\xFF"
         "b",
         L"a\xFFFD"
         L"b"},
        {"\xC0\xAF", L"\xFFFD\xFFFD"},                      // an overlong slash
        {"\xE2\x82", L"\xFFFD\xFFFD"},                      // cut short
        {"\xF4\x90\x80\x80", L"\xFFFD\xFFFD\xFFFD\xFFFD"},  // past U+10FFFF
    };
    for (const auto &[bytes, wide] : cases) EXPECT_EQ(sysdeps::wideOf(bytes), wide);
}

}  // namespace

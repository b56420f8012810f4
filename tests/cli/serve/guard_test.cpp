// The checks wextools serve makes of every request, on their own: which
// Host and Origin headers pass, the token and the cookie that carries it,
// and the rate.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "cli/serve/server_guard.h"

namespace {

using cli::serve::HostCheck;

struct HostCase {
    const char *listen;
    const char *host;
    bool allowed;
};

const HostCase hostCases[] = {
    {"127.0.0.1", "127.0.0.1:8123", true},
    {"127.0.0.1", "localhost:8123", true},
    {"127.0.0.1", "LocalHost:8123", true},
    {"127.0.0.1", "[::1]:8123", true},
    {"127.0.0.1", "127.0.0.1:8124", false},
    {"127.0.0.1", "127.0.0.1", false},
    {"127.0.0.1", "", false},
    {"127.0.0.1", "attacker.example:8123", false},
    {"127.0.0.1", "localhost.attacker.example:8123", false},
    {"127.0.0.1", "127.0.0.2:8123", false},
    {"127.0.0.1", "192.168.1.5:8123", false},
    {"192.168.1.5", "192.168.1.5:8123", true},
    {"192.168.1.5", "192.168.1.6:8123", false},
    {"::1", "[::1]:8123", true},
    {"fe80::1", "[FE80::1]:8123", true},
    {"0.0.0.0", "10.1.2.3:8123", true},
    {"0.0.0.0", "[2001:db8::7]:8123", true},
    {"0.0.0.0", "attacker.example:8123", false},
    {"::", "10.1.2.3:8123", true},
};

TEST(ServeGuard, HostHeadersOfThisServerPassAndNoOtherName)
{
    for (const HostCase &c : hostCases) {
        SCOPED_TRACE(std::string(c.listen) + " / " + c.host);
        EXPECT_EQ(HostCheck(c.listen, 8123).allows(c.host), c.allowed);
    }
}

TEST(ServeGuard, OriginsOfThisServersPageOnly)
{
    HostCheck check("127.0.0.1", 8123);
    EXPECT_TRUE(check.allowsOrigin("http://127.0.0.1:8123"));
    EXPECT_TRUE(check.allowsOrigin("http://localhost:8123"));
    EXPECT_FALSE(check.allowsOrigin("https://127.0.0.1:8123"));
    EXPECT_FALSE(check.allowsOrigin("http://attacker.example:8123"));
    EXPECT_FALSE(check.allowsOrigin("null"));
}

TEST(ServeGuard, TokensAreRandomHexAndComparedWhole)
{
    std::set<std::string> tokens;
    for (int i = 0; i < 50; ++i) {
        std::string token = cli::serve::makeToken();
        EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{32}"))) << token;
        tokens.insert(token);
    }
    EXPECT_EQ(tokens.size(), 50u);
    const std::string token = "0123456789abcdef0123456789abcdef";
    EXPECT_TRUE(cli::serve::sameToken(token, token));
    EXPECT_FALSE(cli::serve::sameToken(token.substr(0, 31), token));
    EXPECT_FALSE(cli::serve::sameToken(token + "0", token));
    EXPECT_FALSE(cli::serve::sameToken("", token));
    EXPECT_FALSE(cli::serve::sameToken("1123456789abcdef0123456789abcdef", token));
}

TEST(ServeGuard, CookieValueByItsName)
{
    using cli::serve::cookieValue;
    EXPECT_EQ(cookieValue("wextools-token-80=abc", "wextools-token-80"), "abc");
    EXPECT_EQ(cookieValue("theme=dark; wextools-token-80=abc; x=y", "wextools-token-80"), "abc");
    EXPECT_EQ(cookieValue("wextools-token-8080=abc", "wextools-token-80"), "");
    EXPECT_EQ(cookieValue("xwextools-token-80=abc", "wextools-token-80"), "");
    EXPECT_EQ(cookieValue("", "wextools-token-80"), "");
}

// A burst of one second's worth, then as the seconds give; an idle time
// saves up one second's worth, no more. The clock is the test's.
TEST(ServeGuard, RateAllowsABurstOfOneSecondAndSavesNoMore)
{
    using namespace std::chrono_literals;
    cli::serve::RateLimit::Clock::time_point now{};
    cli::serve::RateLimit rate(10, [&] { return now; });
    struct Step {
        std::chrono::milliseconds idle;
        int taken;  // until the first refusal
    };
    const Step steps[] = {{0ms, 10}, {100ms, 1}, {250ms, 2}, {50ms, 1}, {0ms, 0}, {10s, 10}, {1s, 10}, {99ms, 0}};
    for (const Step &step : steps) {
        now += step.idle;
        int taken = 0;
        while (taken < 1000 && rate.take()) ++taken;
        EXPECT_EQ(taken, step.taken) << "after " << step.idle.count() << " ms";
    }
}

}  // namespace

// Numbers as the text readers turn them into floats: the nearest float to
// the decimal written, whichever way the reader takes to it.
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <string>

#include "meshio/meshio.h"
#include "meshio/text.h"

namespace {

uint32_t bits(float value)
{
    uint32_t out;
    std::memcpy(&out, &value, sizeof out);
    return out;
}

TEST(ToFloat, HardCasesRoundToTheNearestFloat)
{
    struct Case {
        const char *text;
        float expected;
    } cases[] = {
        {"16777216", 16777216.0f},  // 2^24, the last integer of the significand
        {"16777217", 16777216.0f},  // halfway: to the even one below
        {"16777219", 16777220.0f},  // halfway: to the even one above
        {"0.1", 0.1f},
        {"-0.0", -0.0f},
        {"9999999", 9999999.0f},
        {"0.0000001", 1e-7f},
        {"1.00000005960464477539", 1.0f},  // halfway between 1 and the float after it
        {"1.00000005960464477540", 1.00000011920928955078f},
        {"3.4028235e38", 3.4028235e38f},
        {"123456.7", 123456.7f},
        {"+.5", 0.5f},
        {"5.", 5.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<float> value = meshio::detail::toFloat(c.text);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(bits(*value), bits(c.expected));
    }
}

// Decimals of one to nine digits with zero to ten of them after the point,
// either sign, each the float std::from_chars gives, whether read by
// toFloat or as a JSON point.
TEST(ToFloat, ShortDecimalsAreTheFloatsFromCharsGives)
{
    uint64_t state = 12345;
    auto next = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return state >> 33;
    };
    std::string json = "{\"points\": [";
    std::vector<float> expected;
    for (int i = 0; i < 20000; ++i) {
        const int digits = 1 + static_cast<int>(next() % 9);
        const int fraction = static_cast<int>(next() % 11);
        std::string text = std::to_string(next() % 1000000000).substr(0, static_cast<size_t>(digits));
        if (fraction > 0) {
            std::string all =
                std::string(
                    static_cast<size_t>(fraction + 1) - std::min(text.size(), static_cast<size_t>(fraction + 1)), '0') +
                text;
            text = all.substr(0, all.size() - static_cast<size_t>(fraction)) + "." +
                   all.substr(all.size() - static_cast<size_t>(fraction));
        }
        if (next() % 2) text = "-" + text;
        float reference = 0;
        std::from_chars(text.data(), text.data() + text.size(), reference);
        std::optional<float> value = meshio::detail::toFloat(text);
        ASSERT_TRUE(value.has_value()) << text;
        ASSERT_EQ(bits(*value), bits(reference)) << text;
        json += std::string(i % 3 == 0 ? (i == 0 ? "[" : "], [") : ", ") + text;
        expected.push_back(reference);
    }
    while (expected.size() % 3 != 0) {
        json += ", 0";
        expected.push_back(0);
    }
    json += "]]}";
    meshio::Mesh mesh = meshio::readJson(json, "t.json");
    ASSERT_EQ(mesh.points.size() * 3, expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(bits(mesh.points[i / 3][i % 3]), bits(expected[i])) << "coordinate " << i;
}

}  // namespace

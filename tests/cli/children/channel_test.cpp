// The records of a child's channel among what else is written there: each
// whole record read once, whatever bytes surround it or split it as they
// come, and nothing else ever taken for one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/children/channel.h"

namespace {

using cli::children::ChannelKey;
using cli::children::frame;
using cli::children::Record;
using cli::children::RecordReader;

ChannelKey keyOf(unsigned char first)
{
    ChannelKey key;
    for (size_t i = 0; i < key.bytes.size(); ++i) key.bytes[i] = static_cast<unsigned char>(first + 7 * i);
    return key;
}

const ChannelKey key = keyOf(1);

struct Read {
    std::vector<Record> records;
    std::string other;
};

// The bytes fed in pieces of the size given (0: all at once).
Read readAll(const std::string &bytes, size_t piece)
{
    RecordReader reader(key, 1 << 20);
    Read read;
    for (size_t at = 0; at < bytes.size(); at += piece == 0 ? bytes.size() : piece) {
        reader.feed(std::string_view(bytes).substr(at, piece == 0 ? bytes.size() : piece));
        while (std::optional<Record> record = reader.next()) read.records.push_back(*record);
        read.other += reader.takeOther();
    }
    read.other += reader.takeOther(true);
    return read;
}

struct ChannelCase {
    const char *name;
    std::string bytes;
    std::vector<std::pair<uint8_t, std::string>> records;  // kind and payload, in order
    std::string other;
};

// Shown by its name in the list of tests.
void PrintTo(const ChannelCase &c, std::ostream *out) { *out << c.name; }

const std::string first = frame(key, 16, "first"), second = frame(key, 17, std::string("se\0cond", 7));

const ChannelCase channelCases[] = {
    {"RecordsAlone", first + second, {{16, "first"}, {17, std::string("se\0cond", 7)}}, ""},
    {"EmptyPayload", frame(key, 4, ""), {{4, ""}}, ""},
    {"AmongLinesThatLookLikeRecords",
     "\nD\nS\n" + first + "{\"status\":\"clean\"}\n" + second + "F\t\t\n",
     {{16, "first"}, {17, std::string("se\0cond", 7)}},
     "\nD\nS\n{\"status\":\"clean\"}\nF\t\t\n"},
    {"ForgedWithAnotherKey", frame(keyOf(2), 16, "forged") + first, {{16, "first"}}, frame(keyOf(2), 16, "forged")},
    // Bytes of another writer inside a record: its end is not where its length says.
    {"CutByAnotherWriter",
     first.substr(0, 25) + "junk" + first.substr(25) + second,
     {{17, std::string("se\0cond", 7)}},
     first.substr(0, 25) + "junk" + first.substr(25)},
    {"CutShortAtTheEnd",
     first + second.substr(0, second.size() - 1),
     {{16, "first"}},
     second.substr(0, second.size() - 1)},
    {"LengthPastTheLargest",
     std::string(reinterpret_cast<const char *>(key.bytes.data()), 16) + "\x10\xff\xff\xff\x7f" + first,
     {{16, "first"}},
     std::string(reinterpret_cast<const char *>(key.bytes.data()), 16) + "\x10\xff\xff\xff\x7f"},
};

class Channel : public testing::TestWithParam<ChannelCase> {};

TEST_P(Channel, ReadsEachRecordOnceAndNothingElse)
{
    const ChannelCase &c = GetParam();
    for (size_t piece : {size_t{0}, size_t{1}, size_t{5}, size_t{37}}) {
        SCOPED_TRACE(piece);
        Read read = readAll(c.bytes, piece);
        ASSERT_EQ(read.records.size(), c.records.size());
        for (size_t i = 0; i < c.records.size(); ++i) {
            EXPECT_EQ(read.records[i].kind, c.records[i].first);
            EXPECT_EQ(read.records[i].payload, c.records[i].second);
        }
        EXPECT_EQ(read.other, c.other);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Channel, testing::ValuesIn(channelCases),
                         [](const testing::TestParamInfo<ChannelCase> &param) { return param.param.name; });

TEST(ChannelKey, IsItsHexadecimalDigitsBackAndForth)
{
    EXPECT_EQ(ChannelKey::fromHex(key.hex())->bytes, key.bytes);
    for (const char *bad : {"", "0123", "0123456789abcdef0123456789abcdeg", "0123456789ABCDEF0123456789ABCDEF"})
        EXPECT_FALSE(ChannelKey::fromHex(bad)) << bad;
}

}  // namespace

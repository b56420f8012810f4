// The name set, called directly: allocation, sorting and collapsing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/attribute/name_set.h"
#include "module/allocator.h"

namespace {

struct NameSetCase {
    const char *what;
    std::vector<std::string> stored;
    std::vector<std::string> unique;
};

TEST(NameSet, SortsAndCollapsesInByteOrder)
{
    const NameSetCase cases[] = {
        {"nothing stored", {}, {}},
        {"one name", {"Skin"}, {"Skin"}},
        {"repeats", {"B", "A", "B", "C"}, {"A", "B", "C"}},
        {"all equal", {"Glass", "Glass", "Glass"}, {"Glass"}},
        {"a prefix orders first", {"Wood_old", "Wood", "Wood "}, {"Wood", "Wood ", "Wood_old"}},
        {"case stays distinct", {"metal", "Metal", "metal", "METAL"}, {"METAL", "Metal", "metal"}},
        {"bytes are unsigned", {"\xC3\xA9t\xC3\xA9", "zinc", "Zinc"}, {"Zinc", "zinc", "\xC3\xA9t\xC3\xA9"}},
    };
    for (const NameSetCase &c : cases) {
        NameSet set = {};
        set.count = static_cast<int32_t>(c.stored.size());
        ASSERT_EQ(allocNameSet(&set), 0) << c.what;
        EXPECT_EQ(set.names[set.count], nullptr) << c.what;
        EXPECT_EQ(set.unique[set.count], nullptr) << c.what;
        // Room for every name, then its terminator, for both arrays in one block.
        EXPECT_EQ(set.unique, set.names + set.count + 1) << c.what;

        for (size_t i = 0; i < c.stored.size(); ++i) set.names[i] = c.stored[i].c_str();
        sortUniqueNames(&set);

        ASSERT_EQ(set.count, static_cast<int32_t>(c.unique.size())) << c.what;
        for (size_t i = 0; i < c.unique.size(); ++i) EXPECT_EQ(std::string(set.unique[i]), c.unique[i]) << c.what;
        EXPECT_EQ(set.unique[c.unique.size()], nullptr) << c.what;
        moduleFree(set.names);
    }
}

TEST(NameSet, CollapseStopsAtTheTerminatorAfterFewerNames)
{
    // Room for four, two stored: the caller's terminator ends the walk.
    NameSet set = {};
    set.count = 4;
    ASSERT_EQ(allocNameSet(&set), 0);
    set.names[0] = "B";
    set.names[1] = "A";
    set.names[2] = nullptr;
    set.count = 2;
    sortUniqueNames(&set);
    ASSERT_EQ(set.count, 2);
    EXPECT_STREQ(set.unique[0], "A");
    EXPECT_STREQ(set.unique[1], "B");
    EXPECT_EQ(set.unique[2], nullptr);
    moduleFree(set.names);
}

TEST(NameSet, NegativeCapacityGivesAnEmptySet)
{
    NameSet set = {};
    set.count = -3;
    ASSERT_EQ(allocNameSet(&set), 0);
    EXPECT_EQ(set.capacity, 0);
    EXPECT_EQ(set.names[0], nullptr);
    EXPECT_EQ(set.unique[0], nullptr);
    moduleFree(set.names);
}

}  // namespace

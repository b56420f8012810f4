// TrovaFace and TrovaSubP through the loader: one host command each, the
// same on every host, without a global lookup.
#include <gtest/gtest.h>

#include "tests/support/sim_support.h"

namespace {

using sim::Kind;
using sim::PolygonType;

// Faces 0, 3; patches 1, 4; a polygon of another type 2; patch 5 on a background layer.
sim::Mesh mixedMesh()
{
    return support::MeshBuilder()
        .polygon({.vertices = {0, 1, 2}, .type = PolygonType::Face})
        .polygon({.vertices = {1, 2, 3}, .type = PolygonType::Patch})
        .polygon({.vertices = {2, 3, 4}, .type = PolygonType::Other})
        .polygon({.vertices = {3, 4, 5, 6}, .type = PolygonType::Face, .selected = true})
        .polygon({.vertices = {4, 5, 6}, .type = PolygonType::Patch})
        .polygon({.vertices = {7, 8, 9}, .type = PolygonType::Patch, .layer = 1})
        .build();
}

struct TypeCase {
    const char *command;
    const char *word;
    std::vector<uint32_t> selectedAfter;  // the face 3 was selected before
};

void PrintTo(const TypeCase &c, std::ostream *out) { *out << c.command; }

class TypeSelection : public testing::TestWithParam<TypeCase> {};

TEST_P(TypeSelection, SelectsItsTypeInTheForeground)
{
    const TypeCase &c = GetParam();
    sim::Host host(mixedMesh());
    EXPECT_EQ(support::runClean(c.command, host), 0);
    EXPECT_EQ(support::selectedOf(host, Kind::Polygon), c.selectedAfter);
    ASSERT_EQ(host.journal().size(), 1u);
    EXPECT_EQ(host.journal()[0].name, "SEL_POLYGON");
    EXPECT_EQ(host.journal()[0].args, (std::vector<std::optional<std::string>>{"SET", c.word}));
    EXPECT_EQ(host.trace(), (std::vector<std::string>{"lookupCommand SEL_POLYGON", "executeCommand SEL_POLYGON"}));
    EXPECT_TRUE(host.messages().empty());
}

// Whatever the host says of itself, and with no global at all, the command
// makes the same one lookup and one execution and gives 0.
TEST_P(TypeSelection, SameOnEveryHostAndWithoutGlobals)
{
    const TypeCase &c = GetParam();
    const std::vector<std::optional<uintptr_t>> words = {std::nullopt, uintptr_t{0}, sim::Host::productWord(997, 8),
                                                         sim::Host::productWord(2286, 9), ~uintptr_t{0}};
    for (const auto &word : words) {
        SCOPED_TRACE(word ? std::to_string(*word) : "no Product Info");
        sim::Host host(support::MeshBuilder().polygon({.vertices = {0, 1, 2}}).build());
        host.setProductWord(word);
        for (const char *global : {GLOBAL_STATE_QUERY, GLOBAL_MESSAGES, GLOBAL_PANEL_SERVICES})
            host.setGlobalAvailable(global, false);
        EXPECT_EQ(support::runClean(c.command, host), 0);
        ASSERT_EQ(host.journal().size(), 1u);
        EXPECT_EQ(host.journal()[0].args, (std::vector<std::optional<std::string>>{"SET", c.word}));
        EXPECT_EQ(host.trace(), (std::vector<std::string>{"lookupCommand SEL_POLYGON", "executeCommand SEL_POLYGON"}));
    }
}

// A mesh without a polygon of the type still gets its one command.
TEST_P(TypeSelection, MeshWithoutThatTypeStillIssuesOneCommand)
{
    const TypeCase &c = GetParam();
    sim::Host host(support::MeshBuilder().polygon({.vertices = {0, 1, 2}, .type = PolygonType::Other}).build());
    EXPECT_EQ(support::runClean(c.command, host), 0);
    EXPECT_EQ(host.journal().size(), 1u);
    EXPECT_TRUE(support::selectedOf(host, Kind::Polygon).empty());
}

INSTANTIATE_TEST_SUITE_P(Commands, TypeSelection,
                         testing::Values(TypeCase{"TrovaFace", "FACE", {0, 3}},
                                         TypeCase{"TrovaSubP", "PATCH", {1, 3, 4}}),
                         [](const testing::TestParamInfo<TypeCase> &param) {
                             return std::string(param.param.command);
                         });

}  // namespace

// The module against the code page the process has: on Windows (and under
// Wine) the system's own, elsewhere the stand-in platform as it is set up by
// default. Nothing here sets the platform, so the same scenarios hold on both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_settings.h"
#include "tests/support/sim_support.h"

namespace {

using sim::Kind;

uint32_t ansiCodePage()
{
#ifdef _WIN32
    return GetACP();
#else
    return platformAnsiCodePage();
#endif
}

struct NameCase {
    int32_t build;
    std::string expectedArgument;  // the name as handed to SEL_POLYGON
};

// "Café" reaches the host in UTF-8 up to build 2285 and in Windows-1252 after.
TEST(SystemCodePage, NonAsciiSurfaceNameIsSelectedInTheHostsEncoding)
{
    if (ansiCodePage() != 1252)
        GTEST_SKIP() << "the system's ANSI code page is " << ansiCodePage() << ", these names are Windows-1252";
    const std::string cafe = "Caf\xC3\xA9";
    const NameCase cases[] = {
        {2285, cafe},
        {2286, "Caf\xE9"},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE("build " + std::to_string(c.build));
        sim::Host host(support::MeshBuilder()
                           .polygon({.vertices = {0, 1, 2}, .surface = cafe, .selected = true})
                           .polygon({.vertices = {1, 2, 3}, .surface = cafe})
                           .polygon({.vertices = {2, 3, 4}, .surface = "Cafe"})
                           .build());
        host.setProductWord(sim::Host::productWord(c.build, 9));
        EXPECT_EQ(support::runClean("TrovaSurf", host), 0);

        std::vector<std::vector<std::optional<std::string>>> selections;
        for (const sim::JournalEntry &entry : host.journal())
            if (entry.name == "SEL_POLYGON") selections.push_back(entry.args);
        const std::vector<std::vector<std::optional<std::string>>> expected = {{"SET", "SURFACE", c.expectedArgument}};
        EXPECT_EQ(selections, expected);
        EXPECT_EQ(support::selectedOf(host, Kind::Polygon), (std::vector<uint32_t>{0, 1}));
    }
}

}  // namespace

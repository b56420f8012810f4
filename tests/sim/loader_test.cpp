// The loader refuses a module file whose descriptor the host would not take.
#include <gtest/gtest.h>

#include "tests/support/sim_support.h"

namespace {

struct BadModule {
    const char *name;
    const char *path;
    const char *error;  // a part of the message
};

TEST(Loader, RefusesABadDescriptorWithAClearMessage)
{
    const BadModule cases[] = {
        {"sync value", WEXTOOLS_BADMODULE_BAD_SYNC, "sync value 0x19941204, expected 0x04121994"},
        {"version", WEXTOOLS_BADMODULE_BAD_VERSION, "descriptor version 2, expected 3"},
        {"machine type", WEXTOOLS_BADMODULE_BAD_MACHINE, "machine type 0x00000200, expected 0x00000300"},
        {"start-up", WEXTOOLS_BADMODULE_NULL_STARTUP, "start-up gave null"},
        {"missing file", "no-such-module.p", "cannot load no-such-module.p"},
    };
    for (const BadModule &c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(sim::Module::load(c.path, error), nullptr);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(Loader, RegistersTheCommandsAndRunsThemByName)
{
    const sim::Module &module = support::wextools();
    std::vector<std::string> names;
    for (const auto &command : module.commands()) names.push_back(command.name);
    EXPECT_EQ(names, (std::vector<std::string>{"TrovaSurf", "TrovaPart", "TrovaColor", "TrovaFace", "TrovaSubP",
                                               "Sel_IrregulaPol", "RandomDeSel", "DeSelectsAll", "DeSelectsCur"}));
    ASSERT_NE(module.find("TrovaFace"), nullptr);
    EXPECT_EQ(module.find("TrovaFace")->tags.back().text, "Wextools");
    sim::Host host;
    EXPECT_EQ(module.run("NoSuchCommand", host), std::nullopt);
    EXPECT_TRUE(host.trace().empty());
}

}  // namespace

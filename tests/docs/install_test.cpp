// What cmake --install puts in place for a Linux build: the program, which
// finds the module and its page beside it, the licence, and a manual page
// for wextools and for each subcommand its help lists, made of that help.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>

#include "tests/cli/cli_process.h"
#include "tests/docs/doc_pages.h"
#include "tests/docs/program_help.h"

namespace {

// One shell command; its exit status, its output in the folder's log.
int shell(const std::string &command) { return WEXITSTATUS(std::system(command.c_str())); }

class Install : public testing::Test {
protected:
    void SetUp() override
    {
        std::string command = "'" WEXTOOLS_CMAKE "' --install '" WEXTOOLS_BINARY_DIR "' --prefix '" + prefix() +
                              "' >'" + folder.path("install.log") + "' 2>&1";
        ASSERT_EQ(shell(command), 0) << command << "\n" << clitest::readFile(folder.path("install.log"));
    }
    std::string prefix() const { return folder.path("prefix"); }
    std::string installed(const std::string &path) const { return clitest::readFile(prefix() + "/" + path); }

    clitest::ScratchDir folder;
};

TEST_F(Install, TheProgramRunsWithItsModuleAndPage)
{
    EXPECT_EQ(shell("'" + prefix() + "/bin/wextools' list >/dev/null"), 0);
    EXPECT_EQ(installed("share/doc/wextools/LICENSE"), docs::readSource("LICENSE"));
#if WEXTOOLS_PAGE_BUILT
    EXPECT_NE(installed("share/wextools/web/index.html"), "");
    EXPECT_NE(installed("share/wextools/web/app.js"), "");
#endif
}

// Each page holds the options of its help, as roff writes them ("\-\-json").
TEST_F(Install, AManualPageForEachSubcommandWithItsOptions)
{
    const std::vector<std::string> names = docs::subcommands();
    ASSERT_FALSE(names.empty());
    EXPECT_NE(installed("share/man/man1/wextools.1").find(".TH WEXTOOLS "), std::string::npos);
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        const std::string page = installed("share/man/man1/wextools-" + name + ".1");
        std::string title = "wextools-" + name;
        std::transform(title.begin(), title.end(), title.begin(), [](char c) { return std::toupper(c); });
        EXPECT_NE(page.find(".TH " + title + " "), std::string::npos);
        for (const std::string &option : docs::optionsOf(docs::helpOf(name)))
            EXPECT_NE(page.find(std::regex_replace(option, std::regex("-"), "\\-")), std::string::npos) << option;
    }
}

// man finds the installed pages as a user's MANPATH names them.
TEST_F(Install, ManShowsThePages)
{
    if (shell("command -v man >/dev/null") != 0) GTEST_SKIP() << "no man on this machine (Debian's man-db)";
    std::string out = folder.path("man.txt");
    std::string command =
        "LC_ALL=C MANPATH='" + prefix() + "/share/man' MANWIDTH=80 man -P cat wextools-run >'" + out + "' 2>&1";
    ASSERT_EQ(shell(command), 0) << clitest::readFile(out);
    EXPECT_NE(clitest::readFile(out).find("wextools-run - runs commands on a mesh"), std::string::npos)
        << clitest::readFile(out);
}

}  // namespace

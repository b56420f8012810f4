// The user's guide (docs/guide.md) keeps up with the module: a section for
// every command it registers, every text it shows the user (messages, the
// dialog's title and labels) in quotes, and only the pictures its list
// names, which the picture script draws.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "sim/sim.h"
#include "tests/support/fault_allocator.h"
#include "tests/docs/doc_pages.h"
#include "tests/support/sim_support.h"

namespace {

const std::string &guide()
{
    static const std::string text = docs::readSource("docs/guide.md");
    return text;
}

bool quotedInGuide(const std::string &text) { return guide().find('"' + text + '"') != std::string::npos; }

// A quad, a triangle, and (when asked) a quad that names a vertex twice;
// the first polygon and point selected.
sim::Mesh smallMesh(bool irregular)
{
    support::MeshBuilder builder;
    builder.polygon({.vertices = {0, 1, 2, 3}, .selected = true}).polygon({.vertices = {1, 4, 2}});
    if (irregular) builder.polygon({.vertices = {1, 4, 5, 4}});
    sim::Mesh mesh = builder.build();
    mesh.setSelected(sim::Kind::Point, 0, true);
    return mesh;
}

struct Shown {
    std::vector<std::string> messages, dialogTexts;
};

// Runs a command as a user would meet it and collects what it showed.
void collect(const sim::Module &module, std::string_view command, sim::Host &host, Shown &shown)
{
    module.run(command, host);
    for (const sim::Message &message : host.messages()) shown.messages.push_back(message.text);
    for (const sim::DialogRecord &dialog : host.dialogs()) {
        shown.dialogTexts.push_back(dialog.title);
        for (const std::string &label : dialog.controlLabels) shown.dialogTexts.push_back(label);
    }
}

TEST(Guide, HasASectionForEveryCommand)
{
    for (const sim::Module::Command &command : support::wextools().commands())
        EXPECT_NE(guide().find("\n### `" + command.name + "`\n"), std::string::npos) << command.name;
}

TEST(Guide, QuotesEveryTextTheModuleShows)
{
    const sim::DialogScript acceptAsOpened = {{sim::DialogStep::Action::Accept, 0}};
    const sim::DialogScript answerTwo = {{sim::DialogStep::Action::Type, 2}, {sim::DialogStep::Action::Key, 13}};
    Shown shown;
    for (bool irregular : {true, false}) {
        sim::Host host(smallMesh(irregular));
        collect(support::wextools(), "Sel_IrregulaPol", host, shown);
    }
    for (int32_t mode : {SELECTION_MODE_POINTS, SELECTION_MODE_POLYGONS, SELECTION_MODE_VOLUME, SELECTION_MODE_EDGES}) {
        sim::Host host(smallMesh(false));
        host.setSelectionMode(mode);
        host.queueDialog(acceptAsOpened);
        collect(support::wextools(), "RandomDeSel", host, shown);
    }
    // The mark array that cannot be had.
    faultAllocatorFailAfter(0);
    sim::Host host(smallMesh(true));
    host.queueDialog(answerTwo);
    collect(support::wextoolsFaultTwin(), "RandomDeSel", host, shown);
    faultAllocatorReset();

    EXPECT_EQ(
        std::set<std::string>(shown.messages.begin(), shown.messages.end()),
        (std::set<std::string>{"Found Irregular Pols", "Not Found Irregular Pols", "unsupport Volume", "Ubo?", "err"}));
    for (const std::string &text : shown.messages) EXPECT_TRUE(quotedInGuide(text)) << text;
    for (const std::string &text : shown.dialogTexts) {
        // The label shows the total: the guide quotes it with a number of its own.
        std::string quoted = text.rfind("(Max:", 0) == 0 ? "(Max:       N)" : text;
        EXPECT_TRUE(quotedInGuide(quoted)) << quoted;
    }
}

// What the commands' sources hand to the host's message service, found
// there: a message added to a command fails this test until the guide
// explains it.
TEST(Guide, QuotesEveryMessageInTheCommandsSources)
{
    const std::regex call(R"((info|error|warning)\(\s*"([^"]*)\")");
    size_t found = 0;
    for (const char *source : {"commands/tools/irregular_polygons.cpp", "commands/tools/random_resize.cpp"}) {
        std::string text = docs::readSource(source);
        ASSERT_FALSE(text.empty()) << source;
        for (auto m = std::sregex_iterator(text.begin(), text.end(), call); m != std::sregex_iterator(); ++m, ++found)
            EXPECT_TRUE(quotedInGuide((*m)[2])) << (*m)[2] << " in " << source;
    }
    EXPECT_EQ(found, 5u);
}

// The pictures' list (docs/pictures.list) is what the script draws and the
// package holds: the guide's pictures and the previewer page's.
TEST(Guide, ShowsOnlyPicturesTheListNames)
{
    std::set<std::string> drawn, shown;
    std::string list = docs::readSource("docs/pictures.list");
    const std::regex listLine(R"((^|\n)([a-z_]+) )"), pictureLink(R"(\]\(pictures/([a-z_]+)\.png\))");
    for (auto m = std::sregex_iterator(list.begin(), list.end(), listLine); m != std::sregex_iterator(); ++m)
        drawn.insert((*m)[2]);
    const std::string pages = guide() + docs::readSource("docs/previewer.md");
    for (auto m = std::sregex_iterator(pages.begin(), pages.end(), pictureLink); m != std::sregex_iterator(); ++m)
        shown.insert((*m)[1]);
    EXPECT_EQ(shown.size(), 14u);
    EXPECT_EQ(shown, drawn);
}

}  // namespace

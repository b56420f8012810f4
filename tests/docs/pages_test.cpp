// The docs hold together: every link of the README and of docs/ leads to a
// file, and to a heading, that exists; the development page's table of test
// labels is the build's own list of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "tests/docs/doc_pages.h"

namespace {

// The anchor a heading gets on the pages' host: lower case, what is neither
// a letter, a digit, a blank, '-' nor '_' left out, blanks as '-'; a
// heading met again gets "-1", "-2" ...
std::string anchorOf(const std::string &heading)
{
    std::string anchor;
    for (char c : heading) {
        unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '_' || u >= 0x80)
            anchor += static_cast<char>(std::tolower(u));
        else if (c == ' ')
            anchor += '-';
    }
    return anchor;
}

std::set<std::string> anchorsOf(const std::string &page)
{
    std::set<std::string> anchors;
    std::map<std::string, int> seen;
    std::istringstream in(docs::readSource(page));
    bool inFence = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("```", 0) == 0) inFence = !inFence;
        if (inFence || line.empty() || line[0] != '#') continue;
        std::string anchor = anchorOf(line.substr(line.find_first_not_of("# ")));
        int times = seen[anchor]++;
        anchors.insert(times == 0 ? anchor : anchor + "-" + std::to_string(times));
    }
    return anchors;
}

struct Link {
    std::string file, anchor;  // file as the page names it (empty: the page itself)
};

// The page's links, [text](target) and ![text](target), but those to other
// sites.
std::vector<Link> linksOf(const std::string &text)
{
    std::vector<Link> links;
    const std::regex link(R"(\]\(([^()\s]+)\))");
    for (auto m = std::sregex_iterator(text.begin(), text.end(), link); m != std::sregex_iterator(); ++m) {
        std::string target = (*m)[1];
        if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0) continue;
        size_t hash = target.find('#');
        links.push_back({target.substr(0, hash), hash == std::string::npos ? "" : target.substr(hash + 1)});
    }
    return links;
}

TEST(Pages, LinksLeadToFilesAndHeadingsThatExist)
{
    size_t checked = 0;
    for (const std::string &page : docs::pages()) {
        const std::filesystem::path folder = std::filesystem::path(page).parent_path();
        for (const Link &link : linksOf(docs::readSource(page))) {
            SCOPED_TRACE(page + " links " + link.file + (link.anchor.empty() ? "" : "#" + link.anchor));
            const std::string target =
                link.file.empty() ? page : (folder / link.file).lexically_normal().generic_string();
            // The pages of the package show their pictures as pictures/NAME.png, drawn into it.
            if (target.rfind("docs/pictures/", 0) == 0) continue;
            EXPECT_TRUE(std::filesystem::exists(std::string(WEXTOOLS_SOURCE_DIR "/") + target));
            if (!link.anchor.empty()) {
                EXPECT_EQ(anchorsOf(target).count(link.anchor), 1u);
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 0u);
}

std::set<std::string> matches(const std::string &text, const std::regex &pattern)
{
    std::set<std::string> found;
    for (auto m = std::sregex_iterator(text.begin(), text.end(), pattern); m != std::sregex_iterator(); ++m)
        found.insert((*m)[1]);
    return found;
}

// The labels of the test programs (wextools_test(LABEL ...)) and of the
// browser tests, against the rows of the table that lists them.
TEST(Pages, TestLabelsTableIsTheBuildsLabels)
{
    std::set<std::string> built =
        matches(docs::readSource("tests/CMakeLists.txt"), std::regex(R"((?:^|\n)wextools_test\(([a-z0-9_]+))"));
    std::set<std::string> browser =
        matches(docs::readSource("tests/e2e/CMakeLists.txt"), std::regex(R"(LABELS ([a-z0-9_]+))"));
    built.insert(browser.begin(), browser.end());

    const std::string page = docs::readSource("docs/development.md");
    const std::string header = "| label | what it tests | where |\n|---|---|---|\n";
    size_t start = page.find(header);
    ASSERT_NE(start, std::string::npos) << "no table of test labels in docs/development.md";
    start += header.size();
    size_t end = page.find("\n\n", start);
    std::set<std::string> listed =
        matches(page.substr(start, end - start), std::regex(R"((?:^|\n)\| `([a-z0-9_]+)` \|)"));

    EXPECT_FALSE(built.empty());
    EXPECT_EQ(listed, built);
}

}  // namespace

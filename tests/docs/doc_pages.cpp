/*
 * Joins paths to the WEXTOOLS_SOURCE_DIR literal; pages() returns names that readSource() takes as
 * they are.
 */
#include "tests/docs/doc_pages.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace docs {

std::string readSource(const std::string &path)
{
    std::ifstream in(std::string(WEXTOOLS_SOURCE_DIR "/") + path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> pages()
{
    std::vector<std::string> found;
    for (const auto &entry : std::filesystem::directory_iterator(WEXTOOLS_SOURCE_DIR "/docs"))
        if (entry.path().extension() == ".md") found.push_back("docs/" + entry.path().filename().string());
    // Directory iteration has no set order; README.md goes in after the sort so that it stays
    // first.
    std::sort(found.begin(), found.end());
    found.insert(found.begin(), "README.md");
    return found;
}

}  // namespace docs

// The docs as their tests read them: the README and each page of docs/, by
// their paths from the source folder.
#pragma once

#include <string>
#include <vector>

namespace docs {

// A file of the source folder, whole (empty when it cannot be read).
std::string readSource(const std::string &path);

// "README.md", then every "docs/NAME.md", sorted.
std::vector<std::string> pages();

}  // namespace docs

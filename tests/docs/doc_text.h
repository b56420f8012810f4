// Files of the source tree read whole, as the tests of the documents read them.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace docfiles {

inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace docfiles

// What a path says before a file is read or written: the format its
// extension names, and whether two paths name one file.
#pragma once

#include <string>

namespace files {

// The extension of a file name in lower case, with its dot (".lwo"), or ""
// for none: how the format of every input and output is told from its name.
std::string lowerExtension(const std::string &path);

// True when both paths name one existing file, through symbolic or hard links.
bool isSameFile(const std::string &a, const std::string &b);

}  // namespace files

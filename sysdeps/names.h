// File names as the program holds them: UTF-8 text on every system, turned
// into the system's own form only where a file is reached. On Linux that is
// the bytes as they are; on Windows it is UTF-16, and a name's UTF-16 that is
// not well formed (a lone surrogate, which Windows allows in names) is kept
// as the three bytes UTF-8 would give that code unit, so that every name the
// system gives comes back to it unchanged.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace sysdeps {

// The path of a name in UTF-8.
std::filesystem::path pathOf(std::string_view name);
// The name of a path, in UTF-8.
std::string nameOf(const std::filesystem::path &path);

#ifdef _WIN32
// UTF-16 of UTF-8, and back, lone surrogates kept as said above; a byte
// that begins no UTF-8 character becomes U+FFFD.
std::wstring wideOf(std::string_view name);
std::string utf8Of(std::wstring_view wide);
#endif

}  // namespace sysdeps

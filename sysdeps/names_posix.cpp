#include "sysdeps/names.h"

namespace sysdeps {

std::filesystem::path pathOf(std::string_view name) { return std::filesystem::path(std::string(name)); }

std::string nameOf(const std::filesystem::path &path) { return path.string(); }

}  // namespace sysdeps

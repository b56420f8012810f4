#include "sysdeps/program_file.h"

#include <sys/auxv.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace sysdeps {

// As /proc tells it, or without /proc (a chroot, a small container) the
// name the program was started by, its links followed.
std::string programFile()
{
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) return self.string();
    const auto *started = reinterpret_cast<const char *>(getauxval(AT_EXECFN));
    if (started == nullptr) return {};
    std::unique_ptr<char, decltype(&std::free)> real(realpath(started, nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

}  // namespace sysdeps

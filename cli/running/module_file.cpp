#include "cli/running/module_file.h"

#include <sys/auxv.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "cli/front/exit_status.h"

namespace cli {

namespace {

// The program's own file: as /proc tells it, or without /proc (a chroot, a
// small container) the name the program was started by, its links
// followed; empty when neither is known.
std::filesystem::path programFile()
{
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) return self;
    const auto *started = reinterpret_cast<const char *>(getauxval(AT_EXECFN));
    if (started == nullptr) return {};
    std::unique_ptr<char, decltype(&std::free)> real(realpath(started, nullptr), &std::free);
    return real ? std::filesystem::path(real.get()) : std::filesystem::path();
}

}  // namespace

std::string defaultModulePath()
{
    std::filesystem::path self = programFile();
    if (self.empty()) return WEXTOOLS_MODULE_FILE_NAME;
    return (self.parent_path() / WEXTOOLS_MODULE_FILE_NAME).string();
}

// The loader tells what the file is; a Windows module gets a hint instead of
// the loader's words.
std::unique_ptr<sim::Module> loadModule(const std::string &path)
{
    std::string error;
    if (sim::inspectModuleFile(path, error) == sim::ModuleFileKind::WindowsLibrary)
        throw Failure(path + ": a module file built for Windows, for the host to load; on this system wextools runs "
                             "the one built beside it (" WEXTOOLS_MODULE_FILE_NAME ", the default)");
    std::unique_ptr<sim::Module> module = sim::Module::load(path, error);
    if (!module) {
        if (error.rfind(path + ": ", 0) == 0) error.erase(0, path.size() + 2);
        throw Failure(path + ": cannot load the module: " + error);
    }
    return module;
}

}  // namespace cli

#include "cli/running/module_file.h"

#include <filesystem>

#include "cli/failures.h"

namespace cli {

std::string defaultModulePath()
{
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return WEXTOOLS_MODULE_FILE_NAME;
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

#include "cli/module_file.h"

#include <filesystem>
#include <fstream>

#include "cli/exit_status.h"

namespace cli {
namespace {

// Windows programs and DLLs begin with the two bytes "MZ".
bool isWindowsFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    char magic[2] = {};
    return in.read(magic, 2) && magic[0] == 'M' && magic[1] == 'Z';
}

}  // namespace

std::string defaultModulePath()
{
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return WEXTOOLS_MODULE_FILE_NAME;
    return (self.parent_path() / WEXTOOLS_MODULE_FILE_NAME).string();
}

std::unique_ptr<sim::Module> loadModule(const std::string &path)
{
#ifndef _WIN32
    if (isWindowsFile(path))
        throw Failure(path + ": a module file built for Windows, for the host to load; on this system wextools runs "
                             "the one built beside it (" WEXTOOLS_MODULE_FILE_NAME ", the default)");
#endif
    std::string error;
    std::unique_ptr<sim::Module> module = sim::Module::load(path, error);
    if (!module) throw Failure(path + ": cannot load the module: " + error);
    return module;
}

}  // namespace cli

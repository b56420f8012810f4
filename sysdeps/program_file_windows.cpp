#include "sysdeps/program_file.h"

#include <windows.h>

#include <vector>

#include "sysdeps/names.h"

namespace sysdeps {

// The file the system loaded the program from, however long its name.
std::string programFile()
{
    std::vector<wchar_t> name(MAX_PATH);
    while (true) {
        DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) return {};
        if (length < name.size()) return utf8Of(std::wstring_view(name.data(), length));
        name.resize(name.size() * 2);
    }
}

}  // namespace sysdeps

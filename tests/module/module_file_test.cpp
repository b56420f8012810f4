// The Windows module file as the host's loader sees it: a 64-bit DLL that
// exports the descriptor alone, imports only from DLLs every 64-bit Windows
// has, and carries the version resource.
//
// The file read is WEXTOOLS_WINDOWS_MODULE when set; otherwise, in the
// Windows build, the module it built, and elsewhere the module of the
// windows preset (build/windows/bin/wextools.p), skipping when that is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>

#include "host/host.h"
#include "tests/module/pe_file.h"

namespace {

constexpr uint16_t machineX64 = 0x8664;
constexpr uint16_t characteristicDll = 0x2000;
constexpr uint32_t sectionExecutable = 0x20000000;

std::string modulePath()
{
    if (const char *path = std::getenv("WEXTOOLS_WINDOWS_MODULE"); path != nullptr && *path != '\0') return path;
#ifdef _WIN32
    return WEXTOOLS_MODULE_PATH;
#else
    return WEXTOOLS_SOURCE_DIR "/build/windows/bin/wextools.p";
#endif
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string joined(const std::vector<std::string> &items)
{
    std::string out;
    for (const std::string &item : items) out += (out.empty() ? "" : ", ") + item;
    return out.empty() ? "(none)" : out;
}

class ModuleFile : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        path_ = modulePath();
        if (!std::ifstream(path_, std::ios::binary)) return;
        file_ = pe::File::open(path_, openError_);
    }

    void SetUp() override
    {
        if (!file_ && openError_.empty())
            GTEST_SKIP() << "no Windows module at " << path_
                         << " (build it with: cmake --preset windows && cmake --build --preset windows)";
        ASSERT_TRUE(file_) << openError_;
    }

    const pe::File &file() const { return *file_; }

    static std::string path_;
    static std::string openError_;
    static std::optional<pe::File> file_;
};

std::string ModuleFile::path_;
std::string ModuleFile::openError_;
std::optional<pe::File> ModuleFile::file_;

TEST_F(ModuleFile, IsA64BitDll)
{
    char machine[8];
    std::snprintf(machine, sizeof machine, "0x%04X", file().machine());
    EXPECT_EQ(file().machine(), machineX64) << path_ << ": machine " << machine << ", not x86-64 (0x8664)";
    EXPECT_EQ(file().optionalMagic(), 0x20B) << path_ << ": not a PE32+ (64-bit) image";
    EXPECT_NE(file().characteristics() & characteristicDll, 0) << path_ << ": not marked as a DLL";
}

TEST_F(ModuleFile, ExportsTheDescriptorAlone)
{
    std::vector<pe::Export> exports;
    std::string error;
    ASSERT_TRUE(file().exports(exports, error)) << path_ << ": " << error;
    std::vector<std::string> names;
    for (const pe::Export &e : exports) names.push_back(e.name);
    EXPECT_TRUE(names == std::vector<std::string>{"_mod_descrip"})
        << path_ << " must export _mod_descrip and nothing else; it exports: " << joined(names);
}

TEST_F(ModuleFile, DescriptorIsConstantDataTheHostRecognises)
{
    std::vector<pe::Export> exports;
    std::string error;
    ASSERT_TRUE(file().exports(exports, error)) << path_ << ": " << error;
    auto descriptor =
        std::find_if(exports.begin(), exports.end(), [](const pe::Export &e) { return e.name == "_mod_descrip"; });
    ASSERT_TRUE(descriptor != exports.end()) << path_ << ": _mod_descrip is not exported";

    const pe::Section *section = file().sectionAt(descriptor->rva);
    ASSERT_NE(section, nullptr) << "_mod_descrip points outside every section";
    EXPECT_EQ(section->characteristics & sectionExecutable, 0u)
        << "_mod_descrip lies in executable section " << section->name << ": it must be a data object";

    uint32_t header[4];
    ASSERT_TRUE(file().read(descriptor->rva, header, sizeof header)) << "_mod_descrip is not stored in the file";
    EXPECT_EQ(header[0], MODULE_SYNC_VALUE) << "sync value of _mod_descrip";
    EXPECT_EQ(header[1], MODULE_VERSION) << "version of _mod_descrip";
    EXPECT_EQ(header[2], MODULE_MACHINE_TYPE) << "machine type of _mod_descrip";
    EXPECT_EQ(header[3], 0u) << "alignment gap of _mod_descrip";
}

TEST_F(ModuleFile, ImportsOnlyFromSystemDlls)
{
    // What every 64-bit Windows has; the C and C++ run-times are linked in.
    const std::set<std::string> system = {"kernel32.dll", "user32.dll", "msvcrt.dll"};
    std::vector<std::string> dlls;
    std::string error;
    ASSERT_TRUE(file().imports(dlls, error)) << path_ << ": " << error;
    std::vector<std::string> foreign;
    for (const std::string &dll : dlls)
        if (!system.count(lower(dll))) foreign.push_back(dll);
    EXPECT_TRUE(foreign.empty()) << path_ << " imports from DLLs a plain Windows lacks: " << joined(foreign)
                                 << " (all imports: " << joined(dlls) << ")";
}

TEST_F(ModuleFile, CarriesTheVersionResource)
{
    std::optional<pe::Version> version;
    std::string error;
    ASSERT_TRUE(file().version(version, error)) << path_ << ": " << error;
    ASSERT_TRUE(version) << path_ << " has no version resource";

    std::string fixed = std::to_string(version->major) + "." + std::to_string(version->minor) + "." +
                        std::to_string(version->patch) + "." + std::to_string(version->build);
    EXPECT_EQ(fixed, "0.2.2.3") << path_ << ": file version in the version resource";

    std::vector<std::string> descriptions;
    for (const auto &[key, value] : version->strings)
        if (key == "FileDescription") descriptions.push_back(value);
    EXPECT_TRUE(descriptions == std::vector<std::string>{"Lightwave3D Plugin"})
        << path_ << ": FileDescription of the version resource is " << joined(descriptions)
        << ", not Lightwave3D Plugin";
}

}  // namespace

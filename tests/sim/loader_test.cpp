// The loader refuses a module file whose descriptor the host would not take.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "tests/support/sim_support.h"
#include "tests/support/temp_folder.h"

namespace {

struct BadModule {
    const char *name;
    const char *path;
    const char *error;  // a part of the message
};

TEST(Loader, RefusesABadDescriptorWithAClearMessage)
{
    const BadModule cases[] = {
        {"sync value", WEXTOOLS_BADMODULE_BAD_SYNC, "sync value 0x19941204, expected 0x04121994"},
        {"version", WEXTOOLS_BADMODULE_BAD_VERSION, "descriptor version 2, expected 3"},
        {"machine type", WEXTOOLS_BADMODULE_BAD_MACHINE, "machine type 0x00000200, expected 0x00000300"},
        {"start-up", WEXTOOLS_BADMODULE_NULL_STARTUP, "start-up gave null"},
        {"missing file", "no-such-module.p", "no-such-module.p: cannot read the file: "},
    };
    for (const BadModule &c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(sim::Module::load(c.path, error), nullptr);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// ---- module files that are no loadable library of this system: refused
// from their headers, before the loader maps them

std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

uint64_t numberAt(const std::string &bytes, size_t at, unsigned width)
{
    uint64_t value = 0;
    for (unsigned i = width; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

void putNumber(std::string &bytes, size_t at, unsigned width, uint64_t value)
{
    for (unsigned i = 0; i < width; ++i, value >>= 8) bytes.at(at + i) = static_cast<char>(value & 0xFF);
}

// Every file is written to the test's own folder under a name of its own,
// never rewritten: a file the loader has mapped stays as it was mapped.
class ModuleFiles : public support::TempFolderTest {
protected:
    const std::string module = readAll(WEXTOOLS_MODULE_PATH);

    // Each file refused with the kind and a line naming the file and saying why.
    void expectRefused(const std::string &name, const std::string &bytes, sim::ModuleFileKind kind,
                       const std::string &says)
    {
        SCOPED_TRACE(name);
        std::string path = write(name, bytes), inspected, loaded;
        EXPECT_EQ(sim::inspectModuleFile(path, inspected), kind);
        EXPECT_EQ(sim::Module::load(path, loaded), nullptr);
        EXPECT_EQ(inspected, loaded);
        EXPECT_EQ(loaded.rfind(path + ": ", 0), 0u) << loaded;
        EXPECT_NE(loaded.find(says), std::string::npos) << loaded;
        EXPECT_EQ(loaded.find('\n'), std::string::npos) << loaded;
    }
};

#ifndef _WIN32
// The end of the last part of the file the loader maps (ELF, 64-bit).
size_t loadedEnd(const std::string &elf)
{
    size_t end = 0, table = numberAt(elf, 32, 8), count = numberAt(elf, 56, 2);
    for (size_t i = 0; i < count; ++i) {
        size_t at = table + i * 56;
        if (numberAt(elf, at, 4) == 1)
            end = std::max<size_t>(end, numberAt(elf, at + 8, 8) + numberAt(elf, at + 32, 8));
    }
    return end;
}

TEST_F(ModuleFiles, RefusesWhatIsNoLibraryOfThisSystem)
{
    ASSERT_EQ(module.compare(0, 4,
                             "\x7F"
                             "ELF"),
              0);
    using Kind = sim::ModuleFileKind;
    std::string other = module, wordSize = module, program = module;
    putNumber(other, 18, 2, numberAt(module, 18, 2) == 62 ? 183 : 62);  // x86-64 or AArch64, whichever it is not
    putNumber(wordSize, 4, 1, 1);
    putNumber(program, 16, 2, 2);  // an executable
    expectRefused("empty.so", "", Kind::NotALibrary, "not a shared library");
    expectRefused("text.so", "a text file, not a library\n", Kind::NotALibrary, "not a shared library");
    expectRefused("header.so", module.substr(0, 40), Kind::Truncated,
                  "cut short: 40 bytes, where its headers describe 64");
    expectRefused("segments.so", module.substr(0, loadedEnd(module) / 2), Kind::Truncated, "cut short");
    expectRefused("machine.so", other, Kind::OtherMachine, "another processor");
    expectRefused("word.so", wordSize, Kind::OtherMachine, "a 32-bit library; this program loads 64-bit ones");
    expectRefused("program.so", program, Kind::NotALibrary, "not a shared library");
    expectRefused("windows.p", std::string("MZ\x90\0\3\0\0\0", 8) + std::string(120, '\0'), Kind::WindowsLibrary,
                  "a Windows DLL");
}

// A module file cut anywhere is refused by its headers or, cut only past
// what the loader maps, loads: a loader that mapped a file shorter than its
// headers say would end the program with a bus error.
TEST_F(ModuleFiles, TruncatedModuleIsRefusedBeforeItIsMapped)
{
    size_t mapped = loadedEnd(module);
    ASSERT_GT(mapped, 0u);
    for (size_t length = 0; length < module.size(); length += 61) {
        SCOPED_TRACE(length);
        std::string path = write("cut-" + std::to_string(length) + ".so", module.substr(0, length)), error;
        std::unique_ptr<sim::Module> loaded = sim::Module::load(path, error);
        EXPECT_EQ(loaded == nullptr, length < mapped) << error;
        if (length >= 64 && length < mapped) {
            EXPECT_NE(error.find("cut short"), std::string::npos) << error;
        }
    }
}
#else
TEST_F(ModuleFiles, RefusesWhatIsNoLibraryOfThisSystem)
{
    ASSERT_EQ(module.compare(0, 2, "MZ"), 0);
    using Kind = sim::ModuleFileKind;
    size_t header = numberAt(module, 0x3C, 4);
    std::string other = module, program = module;
    putNumber(other, header + 4, 2, 0x14C);  // 32-bit x86
    putNumber(program, header + 22, 2, numberAt(module, header + 22, 2) & ~uint64_t{0x2000});
    expectRefused("empty.p", "", Kind::NotALibrary, "not a shared library");
    expectRefused("header.p", module.substr(0, 0x30), Kind::Truncated, "cut short: 48 bytes");
    expectRefused("sections.p", module.substr(0, module.size() / 2), Kind::Truncated, "cut short");
    expectRefused("machine.p", other, Kind::OtherMachine, "another processor");
    expectRefused("program.p", program, Kind::NotALibrary, "not a DLL");
    expectRefused("linux.so",
                  std::string("\x7F"
                              "ELF\2\1\1",
                              7) +
                      std::string(120, '\0'),
                  Kind::ElfLibrary, "which Windows cannot load");
}
#endif

TEST(Loader, RegistersTheCommandsAndRunsThemByName)
{
    const sim::Module &module = support::wextools();
    std::vector<std::string> names;
    for (const auto &command : module.commands()) names.push_back(command.name);
    EXPECT_EQ(names, (std::vector<std::string>{"TrovaSurf", "TrovaPart", "TrovaColor", "TrovaFace", "TrovaSubP",
                                               "Sel_IrregulaPol", "RandomDeSel", "DeSelectsAll", "DeSelectsCur"}));
    ASSERT_NE(module.find("TrovaFace"), nullptr);
    EXPECT_EQ(module.find("TrovaFace")->tags.back().text, "Wextools");
    sim::Host host;
    EXPECT_EQ(module.run("NoSuchCommand", host), std::nullopt);
    EXPECT_TRUE(host.trace().empty());
}

}  // namespace

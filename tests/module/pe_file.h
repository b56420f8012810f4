// A small reader of 64-bit Windows executable files (PE32+), enough to see a
// module file as the host's loader sees it: machine, sections, exported
// names, imported DLLs and the version resource. Every read is bounds-checked;
// a malformed file gives an error text naming what is wrong.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pe {

struct Section {
    std::string name;
    uint32_t virtualAddress = 0;
    uint32_t virtualSize = 0;
    uint32_t rawOffset = 0;
    uint32_t rawSize = 0;
    uint32_t characteristics = 0;
};

struct Export {
    std::string name;
    uint32_t rva = 0;
};

struct Version {
    uint16_t major = 0, minor = 0, patch = 0, build = 0;       // the fixed file version
    std::vector<std::pair<std::string, std::string>> strings;  // StringFileInfo, all tables
};

class File {
public:
    // Reads and parses the headers and section table; empty with error set on failure.
    static std::optional<File> open(const std::string &path, std::string &error);

    uint16_t machine() const { return machine_; }
    uint16_t characteristics() const { return characteristics_; }
    uint16_t optionalMagic() const { return optionalMagic_; }
    const std::vector<Section> &sections() const { return sections_; }

    // The section holding an RVA, or null.
    const Section *sectionAt(uint32_t rva) const;

    // Each reads one table; false with error set when the table is malformed.
    bool exports(std::vector<Export> &out, std::string &error) const;
    bool imports(std::vector<std::string> &dlls, std::string &error) const;  // ordinary and delay-loaded
    bool version(std::optional<Version> &out, std::string &error) const;     // nullopt: no version resource

    // Bytes at an RVA, or false when they are not all in the file.
    bool read(uint32_t rva, void *out, uint32_t size) const;

private:
    std::vector<uint8_t> bytes_;
    uint16_t machine_ = 0;
    uint16_t characteristics_ = 0;
    uint16_t optionalMagic_ = 0;
    struct Directory {
        uint32_t rva = 0, size = 0;
    };
    std::vector<Directory> directories_;
    std::vector<Section> sections_;

    std::optional<uint32_t> offsetOf(uint32_t rva, uint32_t size) const;
    bool readString(uint32_t rva, std::string &out) const;
    bool importTable(uint32_t directory, uint32_t entrySize, uint32_t nameField, std::vector<std::string> &dlls,
                     std::string &error) const;
};

}  // namespace pe

#include "tests/module/pe_file.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace pe {
namespace {

constexpr uint16_t optionalMagicPe32Plus = 0x20B;
constexpr uint32_t directoryExport = 0;
constexpr uint32_t directoryImport = 1;
constexpr uint32_t directoryResource = 2;
constexpr uint32_t directoryDelayImport = 13;
constexpr uint32_t resourceTypeVersion = 16;
constexpr uint32_t fixedFileInfoSignature = 0xFEEF04BD;

uint16_t le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

std::string hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// UTF-16 text as UTF-8 (the version resource's keys and values).
std::string narrow(const std::u16string &wide)
{
    std::string out;
    for (size_t i = 0; i < wide.size(); ++i) {
        uint32_t c = wide[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size()) c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// One node of a version resource: length, value length, type, key, value, children.
struct VersionBlock {
    std::string key;
    const uint8_t *value = nullptr;
    uint32_t valueBytes = 0;
    uint16_t type = 0;  // 1: the value is text
    std::vector<VersionBlock> children;
};

uint32_t alignTo4(uint32_t offset) { return (offset + 3u) & ~3u; }

bool parseVersionBlock(const uint8_t *data, uint32_t size, VersionBlock &block, std::string &error, int depth)
{
    if (depth > 8) {
        error = "version resource nested too deeply";
        return false;
    }
    if (size < 6) {
        error = "version resource block truncated";
        return false;
    }
    uint32_t length = le16(data);
    uint32_t valueLength = le16(data + 2);
    block.type = le16(data + 4);
    if (length < 6 || length > size) {
        error = "version resource block length " + std::to_string(length) + " outside its parent";
        return false;
    }
    std::u16string key;
    uint32_t at = 6;
    for (;;) {
        if (at + 2 > length) {
            error = "version resource key not terminated";
            return false;
        }
        char16_t c = le16(data + at);
        at += 2;
        if (c == 0) break;
        key += c;
    }
    block.key = narrow(key);
    at = alignTo4(at);
    // Text values count UTF-16 units, binary values count bytes.
    uint32_t valueBytes = block.type == 1 ? valueLength * 2 : valueLength;
    if (valueBytes > 0) {
        if (at + valueBytes > length) {
            error = "value of version resource block \"" + block.key + "\" runs past its end";
            return false;
        }
        block.value = data + at;
        block.valueBytes = valueBytes;
        at = alignTo4(at + valueBytes);
    }
    while (at + 6 <= length) {
        VersionBlock child;
        if (!parseVersionBlock(data + at, length - at, child, error, depth + 1)) return false;
        at = alignTo4(at + le16(data + at));
        block.children.push_back(std::move(child));
    }
    return true;
}

std::string textValue(const VersionBlock &block)
{
    std::u16string text;
    for (uint32_t i = 0; i + 1 < block.valueBytes; i += 2) {
        char16_t c = le16(block.value + i);
        if (c == 0) break;
        text += c;
    }
    return narrow(text);
}

}  // namespace

std::optional<File> File::open(const std::string &path, std::string &error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    File file;
    file.bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const std::vector<uint8_t> &b = file.bytes_;
    if (b.size() < 0x40 || b[0] != 'M' || b[1] != 'Z') {
        error = path + " has no MZ header: not a Windows executable file";
        return std::nullopt;
    }
    uint32_t pe = le32(&b[0x3C]);
    if (pe > b.size() || b.size() - pe < 24 || std::memcmp(&b[pe], "PE\0\0", 4) != 0) {
        error = path + " has no PE signature";
        return std::nullopt;
    }
    const uint8_t *coff = &b[pe + 4];
    file.machine_ = le16(coff);
    uint32_t sectionCount = le16(coff + 2);
    uint32_t optionalSize = le16(coff + 16);
    file.characteristics_ = le16(coff + 18);
    uint32_t optionalAt = pe + 24;
    if (optionalSize < 2 || b.size() - optionalAt < optionalSize) {
        error = path + ": optional header truncated";
        return std::nullopt;
    }
    const uint8_t *optional = &b[optionalAt];
    file.optionalMagic_ = le16(optional);
    if (file.optionalMagic_ == optionalMagicPe32Plus && optionalSize >= 112) {
        uint32_t count = le32(optional + 108);
        for (uint32_t i = 0; i < count && 112 + 8 * i + 8 <= optionalSize; ++i)
            file.directories_.push_back({le32(optional + 112 + 8 * i), le32(optional + 116 + 8 * i)});
    }
    uint32_t sectionsAt = optionalAt + optionalSize;
    if (b.size() < sectionsAt || (b.size() - sectionsAt) / 40 < sectionCount) {
        error = path + ": section table truncated";
        return std::nullopt;
    }
    for (uint32_t i = 0; i < sectionCount; ++i) {
        const uint8_t *s = &b[sectionsAt + 40 * i];
        Section section;
        section.name.assign(reinterpret_cast<const char *>(s), strnlen(reinterpret_cast<const char *>(s), 8));
        section.virtualSize = le32(s + 8);
        section.virtualAddress = le32(s + 12);
        section.rawSize = le32(s + 16);
        section.rawOffset = le32(s + 20);
        section.characteristics = le32(s + 36);
        file.sections_.push_back(section);
    }
    return file;
}

const Section *File::sectionAt(uint32_t rva) const
{
    for (const Section &s : sections_) {
        uint32_t extent = s.virtualSize != 0 ? s.virtualSize : s.rawSize;
        if (rva >= s.virtualAddress && rva - s.virtualAddress < extent) return &s;
    }
    return nullptr;
}

std::optional<uint32_t> File::offsetOf(uint32_t rva, uint32_t size) const
{
    const Section *s = sectionAt(rva);
    if (s == nullptr) return std::nullopt;
    uint64_t within = rva - s->virtualAddress;
    if (within + size > s->rawSize) return std::nullopt;
    uint64_t offset = s->rawOffset + within;
    if (offset + size > bytes_.size()) return std::nullopt;
    return static_cast<uint32_t>(offset);
}

bool File::read(uint32_t rva, void *out, uint32_t size) const
{
    std::optional<uint32_t> offset = offsetOf(rva, size);
    if (!offset) return false;
    std::memcpy(out, &bytes_[*offset], size);
    return true;
}

bool File::readString(uint32_t rva, std::string &out) const
{
    out.clear();
    for (uint32_t i = 0; i < 4096; ++i) {
        char c;
        if (!read(rva + i, &c, 1)) return false;
        if (c == '\0') return true;
        out += c;
    }
    return false;
}

bool File::exports(std::vector<Export> &out, std::string &error) const
{
    out.clear();
    if (directories_.size() <= directoryExport || directories_[directoryExport].rva == 0) return true;
    uint8_t dir[40];
    if (!read(directories_[directoryExport].rva, dir, sizeof dir)) {
        error = "export directory lies outside the file";
        return false;
    }
    uint32_t functionCount = le32(dir + 20);
    uint32_t nameCount = le32(dir + 24);
    uint32_t functions = le32(dir + 28);
    uint32_t names = le32(dir + 32);
    uint32_t ordinals = le32(dir + 36);
    if (functionCount > 65536 || nameCount > functionCount) {
        error = "export directory counts " + std::to_string(functionCount) + " addresses and " +
                std::to_string(nameCount) + " names";
        return false;
    }
    std::vector<bool> named(functionCount, false);
    for (uint32_t i = 0; i < nameCount; ++i) {
        uint8_t nameRva[4], ordinal[2], address[4];
        Export entry;
        if (!read(names + 4 * i, nameRva, 4) || !read(ordinals + 2 * i, ordinal, 2) ||
            !readString(le32(nameRva), entry.name) || le16(ordinal) >= functionCount ||
            !read(functions + 4 * le16(ordinal), address, 4)) {
            error = "export " + std::to_string(i) + " is malformed";
            return false;
        }
        entry.rva = le32(address);
        named[le16(ordinal)] = true;
        out.push_back(entry);
    }
    // Exports by ordinal alone show as "#n".
    for (uint32_t i = 0; i < functionCount; ++i) {
        uint8_t address[4];
        if (named[i] || !read(functions + 4 * i, address, 4) || le32(address) == 0) continue;
        out.push_back({"#" + std::to_string(le32(dir + 16) + i), le32(address)});
    }
    return true;
}

bool File::importTable(uint32_t directory, uint32_t entrySize, uint32_t nameField, std::vector<std::string> &dlls,
                       std::string &error) const
{
    if (directories_.size() <= directory || directories_[directory].rva == 0) return true;
    for (uint32_t at = directories_[directory].rva;; at += entrySize) {
        uint8_t entry[32];
        if (!read(at, entry, entrySize)) {
            error = "import table at " + hex(directories_[directory].rva) + " runs outside the file";
            return false;
        }
        uint32_t name = le32(entry + nameField);
        if (name == 0) return true;
        std::string dll;
        if (!readString(name, dll)) {
            error = "name of an imported DLL at " + hex(name) + " lies outside the file";
            return false;
        }
        dlls.push_back(dll);
        if (dlls.size() > 4096) {
            error = "import table not terminated";
            return false;
        }
    }
}

bool File::imports(std::vector<std::string> &dlls, std::string &error) const
{
    dlls.clear();
    return importTable(directoryImport, 20, 12, dlls, error) && importTable(directoryDelayImport, 32, 4, dlls, error);
}

bool File::version(std::optional<Version> &out, std::string &error) const
{
    out.reset();
    if (directories_.size() <= directoryResource || directories_[directoryResource].rva == 0) return true;
    uint32_t root = directories_[directoryResource].rva;
    // Resource directory: follow the first entry of the wanted id (or any,
    // when id is null) down one level; result is the entry's target offset.
    auto find = [&](uint32_t directoryOffset, std::optional<uint32_t> id, uint32_t &target) {
        uint8_t header[16];
        if (!read(root + directoryOffset, header, 16)) return false;
        uint32_t count = le16(header + 12) + le16(header + 14);
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t entry[8];
            if (!read(root + directoryOffset + 16 + 8 * i, entry, 8)) return false;
            if (id && le32(entry) != *id) continue;
            target = le32(entry + 4);
            return true;
        }
        return false;
    };
    uint32_t typeDir = 0, nameDir = 0, data = 0;
    if (!find(0, resourceTypeVersion, typeDir)) return true;  // no version resource
    if (!(typeDir & 0x80000000u) || !find(typeDir & 0x7FFFFFFFu, std::nullopt, nameDir) || !(nameDir & 0x80000000u) ||
        !find(nameDir & 0x7FFFFFFFu, std::nullopt, data) || (data & 0x80000000u)) {
        error = "version resource directory malformed";
        return false;
    }
    uint8_t dataEntry[16];
    if (!read(root + data, dataEntry, 16)) {
        error = "version resource data entry outside the file";
        return false;
    }
    uint32_t dataRva = le32(dataEntry);
    uint32_t dataSize = le32(dataEntry + 4);
    std::optional<uint32_t> offset = offsetOf(dataRva, dataSize);
    if (!offset) {
        error = "version resource data outside the file";
        return false;
    }
    VersionBlock top;
    if (!parseVersionBlock(&bytes_[*offset], dataSize, top, error, 0)) return false;
    if (top.key != "VS_VERSION_INFO" || top.valueBytes < 52 || le32(top.value) != fixedFileInfoSignature) {
        error = "version resource has no fixed file information (key \"" + top.key + "\")";
        return false;
    }
    Version version;
    uint32_t ms = le32(top.value + 8);
    uint32_t ls = le32(top.value + 12);
    version.major = static_cast<uint16_t>(ms >> 16);
    version.minor = static_cast<uint16_t>(ms & 0xFFFF);
    version.patch = static_cast<uint16_t>(ls >> 16);
    version.build = static_cast<uint16_t>(ls & 0xFFFF);
    for (const VersionBlock &info : top.children) {
        if (info.key != "StringFileInfo") continue;
        for (const VersionBlock &table : info.children)
            for (const VersionBlock &string : table.children)
                version.strings.emplace_back(string.key, textValue(string));
    }
    out = version;
    return true;
}

}  // namespace pe

// Reading and writing mesh files by path: a read takes the file block by
// block, its format told by its first bytes or else its extension; a write
// goes through files::writeWholeFile, whole or not at all.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/output_file.h"
#include "files/paths.h"
#include "meshio/input.h"
#include "meshio/meshio.h"
#include "sysdeps/files.h"

namespace meshio {
namespace {

// Closes a file descriptor when it goes.
struct Descriptor {
    int value;
    ~Descriptor()
    {
        if (value >= 0) sysdeps::closeFile(value);
    }
};

bool looksLikeLwo(detail::Input &in) { return in.have(4) && std::memcmp(in.p, "FORM", 4) == 0; }

// A JSON object: '{' after a byte order mark and blanks, within the first
// few kilobytes.
bool looksLikeJson(detail::Input &in)
{
    constexpr size_t looked = 4096;
    in.have(looked);
    std::string_view start(in.p, std::min<size_t>(looked, static_cast<size_t>(in.end - in.p)));
    size_t bom = start.starts_with(detail::Input::byteOrderMark) ? detail::Input::byteOrderMark.size() : 0;
    size_t first = start.find_first_not_of(" \t\r\n", bom);
    return first != std::string_view::npos && start[first] == '{';
}

}  // namespace

std::optional<Format> formatOfPath(const std::string &path)
{
    std::string ext = files::lowerExtension(path);
    if (ext == ".lwo") return Format::Lwo;
    if (ext == ".obj") return Format::Obj;
    if (ext == ".json") return Format::Json;
    return std::nullopt;
}

bool readsStandardInput(const std::string &path) { return path == "-" || path == "/dev/stdin"; }

Mesh readMesh(const std::string &givenPath, const ReadOptions &options)
{
    const bool standardInput = readsStandardInput(givenPath);
    const std::string path = givenPath == "-" ? "standard input" : givenPath;
    Descriptor file{standardInput ? sysdeps::openStandardInput() : sysdeps::openToRead(path)};
    if (file.value < 0) throw Error(path + ": cannot open the file: " + std::strerror(errno));
    return readMesh(file.value, path, options);
}

Mesh readMesh(int descriptor, const std::string &path, const ReadOptions &options)
{
    detail::Input in(descriptor, sysdeps::regularFileSize(descriptor), path, options);
    std::optional<Format> format = options.format;
    if (!format) {
        bool lwo = looksLikeLwo(in);
        if (!lwo) in.refuseWideText();  // before its name can send it to a reader that would misread it
        // Standard input ("standard input", /dev/stdin) has no extension to tell.
        format = lwo ? Format::Lwo : looksLikeJson(in) ? Format::Json : formatOfPath(path);
    }
    if (!format)
        throw UnknownFormat(path + ": not a mesh file of a known format (the host's object format, OBJ or JSON)");
    switch (*format) {
    case Format::Lwo: return detail::readLwo(in);
    case Format::Json: return detail::readJson(in);
    case Format::Obj: break;
    }
    return detail::readObj(in);
}

std::string meshFileBytes(const Mesh &mesh, const std::string &path)
{
    std::optional<Format> format = formatOfPath(path);
    if (format == Format::Lwo) return writeLwo(mesh, path);
    if (format == Format::Json) {
        try {
            return writeJson(mesh);
        } catch (const Error &e) {
            throw Error(path + ": " + e.what());
        }
    }
    throw Error(path + ": cannot write this kind of file; name it .lwo or .json");
}

void writeMesh(const Mesh &mesh, const std::string &path) { files::writeWholeFile(path, meshFileBytes(mesh, path)); }

}  // namespace meshio

// Reading and writing mesh files: the host's object format (IFF FORM/LWO2),
// Wavefront OBJ (read only) and the project's JSON mesh format.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "meshio/mesh.h"

namespace meshio {

enum class Format : uint8_t { Lwo, Obj, Json };

// Called now and then during a long read with the share done, 0 to 1.
using Progress = std::function<void(double)>;

struct ReadOptions {
    Limits limits;
    Progress progress;
    std::optional<Format> format;  // read as this format, whatever the name and the first bytes say
};

// Reads a mesh from a file, a device or a pipe, block by block; the format
// is options.format when given, or else comes from the first bytes
// (FORM...LWO2, a JSON object) or else the name's extension. A path of "-"
// or "/dev/stdin" reads standard input ("standard input" in messages for
// "-"). Throws Error (LimitError past a limit, UnknownFormat when nothing
// tells the format) with a one-line message naming the file, where in it
// and what is wrong.
Mesh readMesh(const std::string &path, const ReadOptions &options = {});
// Whether readMesh reads standard input for the path: "-" or "/dev/stdin".
bool readsStandardInput(const std::string &path);
// The same from a descriptor open for reading, from where it stands; name
// is used in messages and, for its extension, to tell the format.
Mesh readMesh(int descriptor, const std::string &name, const ReadOptions &options = {});

// A mesh whose format neither options, first bytes nor name tell.
class UnknownFormat : public Error {
public:
    using Error::Error;
};

// Writes a mesh in the format the extension names (.lwo, .json), whole or
// not at all (see files/output_file.h). Throws Error; the file is as it was then.
void writeMesh(const Mesh &mesh, const std::string &path);
// The bytes writeMesh writes to path, by its extension; path is used in
// messages only. Throws Error.
std::string meshFileBytes(const Mesh &mesh, const std::string &path);

// The same on bytes in memory; name is used in messages.
Mesh readLwo(std::string_view bytes, const std::string &name, const ReadOptions &options = {});
Mesh readJson(std::string_view text, const std::string &name, const ReadOptions &options = {});
Mesh readObj(std::string_view text, const std::string &name, const ReadOptions &options = {});
std::string writeLwo(const Mesh &mesh, const std::string &name);
std::string writeJson(const Mesh &mesh);

// The format a file name's extension names (.lwo, .obj, .json; any case).
std::optional<Format> formatOfPath(const std::string &path);

}  // namespace meshio

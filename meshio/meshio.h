// Reading and writing mesh files: the host's object format (IFF FORM/LWO2),
// Wavefront OBJ (read only) and the project's JSON mesh format.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "meshio/mesh.h"

namespace meshio {

enum class Format : uint8_t { Lwo, Obj, Json };

// Called now and then during a long read with the share done, 0 to 1.
using Progress = std::function<void(double)>;

// Reads a mesh; the format comes from the file's content (FORM...LWO2, a JSON
// object) or else its extension. Throws Error with a one-line message naming
// the file, where in it and what is wrong.
Mesh readMesh(const std::string &path, const Progress &progress = {});

// Writes a mesh in the format the extension names (.lwo, .json), whole or
// not at all (see output_file.h). Throws Error; the file is as it was then.
void writeMesh(const Mesh &mesh, const std::string &path);

// The same on bytes in memory; name is used in messages.
Mesh readLwo(const uint8_t *data, size_t size, const std::string &name, const Progress &progress = {});
Mesh readJson(const std::string &text, const std::string &name);
Mesh readObj(const std::string &path);
Mesh readObjText(const std::string &text, const std::string &name);
std::string writeLwo(const Mesh &mesh, const std::string &name);
std::string writeJson(const Mesh &mesh);

// The format a file name's extension names (.lwo, .obj, .json; any case).
std::optional<Format> formatOfPath(const std::string &path);

}  // namespace meshio

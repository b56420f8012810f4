// Reading and writing mesh files by path: the whole file is read in one go,
// its format told by its content or else its extension; a write goes
// through writeWholeFile, whole or not at all.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "meshio/meshio.h"
#include "meshio/output_file.h"

namespace meshio {
namespace {

std::string lowerExtension(const std::string &path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

std::string readFile(const std::string &path) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        throw Error(path + ": cannot open the file: " + std::strerror(errno));
    }
    std::string data;
    char buffer[1 << 16];
    size_t got = 0;
    std::error_code ec;
    if (auto size = std::filesystem::file_size(path, ec); !ec) {
        data.reserve(size_t(size));
    }
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        data.append(buffer, got);
    }
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        throw Error(path + ": cannot read the file");
    }
    return data;
}

bool looksLikeLwo(const std::string &data) { return data.size() >= 4 && data.compare(0, 4, "FORM") == 0; }

bool looksLikeJson(const std::string &data) {
    size_t bom = data.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    size_t first = data.find_first_not_of(" \t\r\n", bom);
    return first != std::string::npos && data[first] == '{';
}

}  // namespace

std::optional<Format> formatOfPath(const std::string &path) {
    std::string ext = lowerExtension(path);
    if (ext == ".lwo") {
        return Format::Lwo;
    }
    if (ext == ".obj") {
        return Format::Obj;
    }
    if (ext == ".json") {
        return Format::Json;
    }
    return std::nullopt;
}

Mesh readMesh(const std::string &path, const Progress &progress) {
    std::string data = readFile(path);
    std::optional<Format> format = looksLikeLwo(data) ? Format::Lwo : looksLikeJson(data) ? Format::Json : formatOfPath(path);
    if (!format) {
        throw Error(path + ": not a mesh file of a known format (the host's object format, OBJ or JSON)");
    }
    if (*format == Format::Lwo) {
        return readLwo(reinterpret_cast<const uint8_t *>(data.data()), data.size(), path, progress);
    }
    Mesh mesh = *format == Format::Json ? readJson(data, path) : readObjText(data, path);
    if (progress) {
        progress(1.0);
    }
    return mesh;
}

void writeMesh(const Mesh &mesh, const std::string &path) {
    std::optional<Format> format = formatOfPath(path);
    std::string data;
    if (format == Format::Lwo) {
        data = writeLwo(mesh, path);
    } else if (format == Format::Json) {
        try {
            data = writeJson(mesh);
        } catch (const Error &e) {
            throw Error(path + ": " + e.what());
        }
    } else {
        throw Error(path + ": cannot write this kind of file; name it .lwo or .json");
    }

    writeWholeFile(path, data);
}

}  // namespace meshio

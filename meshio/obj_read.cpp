// Wavefront OBJ through tinyobjloader's streaming reader: "v" gives points,
// "f" polygons (all FACE, one layer), "usemtl" the surface and "g" the part
// of the polygons that follow. The material library is not read: the
// material's name is all that is needed.
#include <fstream>
#include <sstream>

#include <tiny_obj_loader.h>

#include "meshio/meshio.h"

namespace meshio {
namespace {

std::string trimmed(const char *text) {
    std::string s = text == nullptr ? "" : text;
    size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

struct ObjState {
    Mesh mesh;
    std::optional<std::string> surface;
    std::optional<std::string> part;
    // The first bad face: its number among the "f" lines and what is wrong.
    std::optional<size_t> badFace;
    std::string problem;
    size_t faces = 0;
    uint64_t textBytes = 0;
    uint64_t textLimit = 0;
};

void onVertex(void *data, tinyobj::real_t x, tinyobj::real_t y, tinyobj::real_t z, tinyobj::real_t) {
    auto &state = *static_cast<ObjState *>(data);
    state.mesh.points.push_back({float(x), float(y), float(z)});
}

// A face's raw indices: from 1, or negative counting back from the last point.
void onFace(void *data, tinyobj::index_t *indices, int count) {
    auto &state = *static_cast<ObjState *>(data);
    size_t face = state.faces++;
    if (state.badFace) {
        return;
    }
    // Each polygon holds its own copy of its texts: bound what long names
    // repeated on many short lines can take (short texts are not counted).
    for (const auto *text : {&state.surface, &state.part}) {
        if (*text && (*text)->size() > 15) {
            state.textBytes += (*text)->size();
        }
    }
    if (state.textBytes > state.textLimit) {
        state.badFace = face;
        state.problem = "the material and group names of the faces add up to more than 64 times the file's length";
        return;
    }
    Polygon polygon;
    polygon.surface = state.surface;
    polygon.part = state.part;
    const auto points = int64_t(state.mesh.points.size());
    for (int i = 0; i < count; ++i) {
        int64_t raw = indices[i].vertex_index;
        int64_t index = raw > 0 ? raw - 1 : points + raw;
        if (raw == 0 || index < 0 || index >= points) {
            state.badFace = face;
            state.problem = "vertex index " + std::to_string(raw) + " names no point (" + std::to_string(points) +
                            " points so far)";
            return;
        }
        polygon.vertices.push_back(uint32_t(index));
    }
    state.mesh.polygons.push_back(std::move(polygon));
}

void onMaterial(void *data, const char *name, int) {
    auto &state = *static_cast<ObjState *>(data);
    std::string text = trimmed(name);
    state.surface = text.empty() ? std::nullopt : std::optional(text);
}

// "g" alone, and "g default" as many programs write it, end the group.
void onGroup(void *data, const char **names, int count) {
    auto &state = *static_cast<ObjState *>(data);
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            text += ' ';
        }
        text += trimmed(names[i]);
    }
    state.part = text.empty() || text == "default" ? std::nullopt : std::optional(text);
}

// The line (from 1) of the n-th "f" statement of the text.
size_t faceLine(const std::string &text, size_t face) {
    std::istringstream in(text);
    std::string line;
    size_t number = 0, seen = 0;
    while (std::getline(in, line)) {
        ++number;
        size_t first = line.find_first_not_of(" \t");
        bool isFace = first != std::string::npos && line[first] == 'f' && first + 1 < line.size() &&
                      (line[first + 1] == ' ' || line[first + 1] == '\t') &&
                      line.find_first_not_of(" \t\r", first + 1) != std::string::npos;
        if (isFace && seen++ == face) {
            return number;
        }
    }
    return number;
}

// tinyobjloader takes "g" only when a blank follows it; a bare "g", which
// ends the current group, gets one so that it is seen.
std::string withBareGroupsBlanked(const std::string &text) {
    std::string out;
    size_t copied = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        size_t first = text.find_first_not_of(" \t", start);
        size_t last = text.find_last_not_of(" \t\r", end == 0 ? 0 : end - 1);
        if (first < end && text[first] == 'g' && last == first) {
            out.append(text, copied, first + 1 - copied);
            out += ' ';
            copied = first + 1;
        }
        start = end + 1;
    }
    if (copied == 0) {
        return text;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

}  // namespace

Mesh readObjText(const std::string &text, const std::string &name) {
    tinyobj::callback_t callbacks;
    callbacks.vertex_cb = onVertex;
    callbacks.index_cb = onFace;
    callbacks.usemtl_cb = onMaterial;
    callbacks.group_cb = onGroup;
    ObjState state;
    state.textLimit = 64 * uint64_t(text.size()) + (uint64_t(1) << 24);
    std::istringstream in(withBareGroupsBlanked(text));
    std::string warn, err;
    if (!tinyobj::LoadObjWithCallback(in, callbacks, &state, nullptr, &warn, &err) || !err.empty()) {
        throw Error(name + ": " + trimmed(err.c_str()));
    }
    if (state.badFace) {
        throw Error(name + ": line " + std::to_string(faceLine(text, *state.badFace)) + ": " + state.problem);
    }
    state.mesh.pointLayers.assign(state.mesh.points.size(), 0);
    state.mesh.layers.push_back(Layer{});
    return std::move(state.mesh);
}

Mesh readObj(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Error(path + ": cannot open the file");
    }
    std::ostringstream text;
    text << in.rdbuf();
    return readObjText(text.str(), path);
}

}  // namespace meshio

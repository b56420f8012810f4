// The check every reader fuzz target makes of its input, and the tests make
// of every input kept in fuzz/corpus: bytes either make a mesh or a clear
// refusal (an Error, never another exception or a crash), the same whether
// they come at once or in pieces as from a pipe, and a mesh read is one the
// writers take and read back as the same mesh, so that a misreading that
// writing undoes does not pass unseen.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "meshio/input.h"
#include "meshio/mesh_check.h"
#include "meshio/meshio.h"
#include "meshio/text.h"

namespace readerfuzz {

struct Outcome {
    std::optional<meshio::Mesh> mesh;
    std::string error;
};

template <typename Read>
Outcome outcomeOf(Read read)
{
    try {
        return {read(), ""};
    } catch (const meshio::Error &e) {
        return {std::nullopt, e.what()};
    }
}

inline meshio::Mesh readAtOnce(std::string_view bytes, meshio::Format format)
{
    switch (format) {
    case meshio::Format::Lwo: return meshio::readLwo(bytes, "input");
    case meshio::Format::Json: return meshio::readJson(bytes, "input");
    case meshio::Format::Obj: break;
    }
    return meshio::readObj(bytes, "input");
}

// Every name of the mesh UTF-8, as JSON needs.
inline bool namesAreUtf8(const meshio::Mesh &mesh)
{
    for (const std::string &name : mesh.names)
        if (!meshio::detail::isUtf8(name)) return false;
    for (const meshio::Layer &layer : mesh.layers)
        if (!meshio::detail::isUtf8(layer.name)) return false;
    return true;
}

// What is wrong with writing the mesh and reading it back, or "".
inline std::string roundTripProblem(const meshio::Mesh &mesh, meshio::Format from)
{
    if (std::string problem = meshio::detail::meshProblem(mesh); !problem.empty())
        return "the mesh read is not one the writers take: " + problem;
    if (from == meshio::Format::Json || namesAreUtf8(mesh)) {  // JSON holds UTF-8 texts only
        Outcome back = outcomeOf([&] { return meshio::readJson(meshio::writeJson(mesh), "again.json"); });
        if (!back.mesh || !(*back.mesh == mesh))
            return "written as JSON and read back, the mesh differs: " + back.error;
    }
    std::string lwo;
    try {
        lwo = meshio::writeLwo(mesh, "again.lwo");
    } catch (const meshio::Error &e) {
        // Only what a JSON or OBJ file holds can be more than the object
        // format takes (polygons of more than 1023 vertices, say).
        return from == meshio::Format::Lwo ? std::string("the object format's writer refuses it: ") + e.what() : "";
    }
    meshio::Mesh unselected = mesh;
    unselected.selection = {};
    Outcome back = outcomeOf([&] { return meshio::readLwo(lwo, "again.lwo"); });
    if (!back.mesh || !(*back.mesh == unselected))
        return "written in the object format and read back, the mesh differs: " + back.error;
    return "";
}

// What is wrong, or "".
inline std::string checkInput(std::string_view bytes, meshio::Format format)
{
    Outcome whole = outcomeOf([&] { return readAtOnce(bytes, format); });
    size_t piece = 1 + bytes.size() % 7;
    Outcome pieces = outcomeOf([&] { return meshio::detail::readInPieces(bytes, format, piece, "input"); });
    // A FORM that claims more bytes than there are: read at once its size
    // says so; in pieces whatever the bytes there are show first.
    bool formPastEnd = whole.error.find("runs past the end of the file") != std::string::npos && !pieces.mesh;
    if (!formPastEnd && (pieces.error != whole.error || pieces.mesh.has_value() != whole.mesh.has_value() ||
                         (pieces.mesh && !(*pieces.mesh == *whole.mesh)))) {
        return "read in pieces of " + std::to_string(piece) + " bytes, the input gives \"" + pieces.error +
               "\" instead of \"" + whole.error + "\"";
    }
    return whole.mesh ? roundTripProblem(*whole.mesh, format) : "";
}

}  // namespace readerfuzz

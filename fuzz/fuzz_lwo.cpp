// Any bytes given to the reader of the host's object format either make a
// mesh or an Error; a mesh read is one the writer takes and reads back alike.
#include <cstdlib>
#include <cstring>

#include "meshio/meshio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    meshio::Mesh mesh;
    try {
        meshio::ReadOptions options;
        options.progress = [](double share) {
            if (!(share >= 0.0 && share <= 1.0)) {
                std::abort();
            }
        };
        mesh = meshio::readLwo(std::string_view(reinterpret_cast<const char *>(data), size), "fuzz.lwo", options);
    } catch (const meshio::Error &) {
        return 0;
    }
    std::string bytes = meshio::writeLwo(mesh, "again.lwo");
    meshio::Mesh again = meshio::readLwo(bytes, "again.lwo");
    // Points compared bit for bit: a file may hold NaNs.
    if (again.points.size() != mesh.points.size() ||
        (!mesh.points.empty() &&
         std::memcmp(again.points.data(), mesh.points.data(), mesh.points.size() * sizeof mesh.points[0]) != 0)) {
        std::abort();
    }
    again.points.clear();
    mesh.points.clear();
    if (!(again == mesh)) {
        std::abort();
    }
    return 0;
}

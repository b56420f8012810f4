// Any text given to the JSON mesh reader either makes a mesh or an Error; a
// mesh read is one the writer takes and reads back alike.
#include <cstdlib>

#include "meshio/meshio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    meshio::Mesh mesh;
    try {
        mesh = meshio::readJson(text, "fuzz.json");
    } catch (const meshio::Error &) {
        return 0;
    }
    meshio::Mesh again = meshio::readJson(meshio::writeJson(mesh), "again.json");
    if (!(again == mesh)) {
        std::abort();
    }
    return 0;
}

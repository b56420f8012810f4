// Any text given to the OBJ reader (tinyobjloader underneath) either makes a
// mesh whose every index names a point, or an Error.
#include <cstdlib>

#include "meshio/meshio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    try {
        meshio::Mesh mesh = meshio::readObj(text, "fuzz.obj");
        for (const meshio::Polygon &polygon : mesh.polygons) {
            for (uint32_t v : mesh.verticesOf(polygon)) {
                if (v >= mesh.points.size()) {
                    std::abort();
                }
            }
        }
    } catch (const meshio::Error &) {
    }
    return 0;
}

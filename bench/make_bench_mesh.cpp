// make-bench-mesh N FILE...: writes the benchmark mesh of 2^N quads to each
// file, in the format its name ends in: .lwo (the host's object format),
// .json, .obj.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/bench_mesh.h"
#include "meshio/meshio.h"

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: make-bench-mesh N FILE...  (2^N quads; FILE ends in .lwo, .json or .obj)\n");
        return 2;
    }
    char *end = nullptr;
    unsigned long n = std::strtoul(argv[1], &end, 10);
    if (*end != '\0' || n > 26) {
        std::fprintf(stderr, "make-bench-mesh: N must be 0 to 26\n");
        return 2;
    }
    try {
        benchmesh::BenchMesh mesh = benchmesh::makeBenchMesh(static_cast<uint32_t>(n));
        for (int i = 2; i < argc; ++i) {
            std::string path = argv[i];
            if (meshio::formatOfPath(path) == meshio::Format::Obj) {
                std::ofstream out(path, std::ios::binary);
                if (!(out << benchmesh::objText(mesh)) || !out.flush()) throw meshio::Error(path + ": cannot write");
            } else {
                meshio::writeMesh(benchmesh::toMeshio(mesh), path);
            }
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "make-bench-mesh: %s\n", error.what());
        return 1;
    }
    return 0;
}

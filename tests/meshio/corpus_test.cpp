// Every input kept in fuzz/corpus (seeds and the inputs that once broke a
// reader) reads as a mesh or fails with an Error, reports progress between 0
// and 1, and a mesh read survives writing and reading back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "meshio/meshio.h"
#include "tests/meshio/mesh_builders.h"

namespace fs = std::filesystem;

namespace {

std::string contents(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FuzzCorpus, ReadersEitherReadOrSayWhy) {
    fs::path corpus = fs::path(WEXTOOLS_SOURCE_DIR) / "fuzz" / "corpus";
    for (const char *format : {"lwo", "json", "obj"}) {
        for (const auto &entry : fs::directory_iterator(corpus / format)) {
            SCOPED_TRACE(entry.path().string());
            std::string data = contents(entry.path());
            try {
                if (std::string(format) == "lwo") {
                    meshio::ReadOptions options;
                    options.progress = [](double share) {
                        EXPECT_GE(share, 0.0);
                        EXPECT_LE(share, 1.0);
                    };
                    meshio::Mesh mesh = meshio::readLwo(data, "c", options);
                    EXPECT_EQ(meshio::readLwo(meshio::writeLwo(mesh, "c"), "c"), mesh);
                } else if (std::string(format) == "json") {
                    meshio::Mesh mesh = meshio::readJson(data, "c");
                    EXPECT_EQ(meshio::readJson(meshio::writeJson(mesh), "c"), mesh);
                } else {
                    meshio::Mesh mesh = meshio::readObj(data, "c");
                    EXPECT_EQ(meshio::readJson(meshio::writeJson(mesh), "c"), mesh);
                }
            } catch (const meshio::Error &) {
                // a clear refusal is fine
            }
        }
    }
}

}  // namespace

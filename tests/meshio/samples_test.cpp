// The committed samples of examples/ are what make_samples writes, and each
// one's two files hold the same mesh.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "meshio/meshio.h"
#include "tests/meshio/mesh_builders.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

std::string contents(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> meshFiles(const fs::path &dir)
{
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir)) {
        std::string ext = entry.path().extension().string();
        if (ext == ".lwo" || ext == ".json") {
            names.insert(entry.path().filename().string());
        }
    }
    return names;
}

#ifdef WEXTOOLS_MAKE_SAMPLES_PATH
TEST(Samples, CommittedFilesAreWhatTheGeneratorWrites)
{
    support::TempFolder folder;
    fs::path out = folder.path();
    std::string command = std::string("\"") + WEXTOOLS_MAKE_SAMPLES_PATH + "\" \"" + out.string() + "\" > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    fs::path committed = fs::path(WEXTOOLS_SOURCE_DIR) / "examples";
    ASSERT_EQ(meshFiles(committed), meshFiles(out));
    for (const std::string &name : meshFiles(out)) {
        EXPECT_TRUE(contents(committed / name) == contents(out / name))
            << name << " differs from what make_samples writes; run make_samples examples";
    }
}
#endif

TEST(Samples, BothFormatsHoldTheSameMesh)
{
    fs::path dir = fs::path(WEXTOOLS_SOURCE_DIR) / "examples";
    for (const std::string &name : meshFiles(dir)) {
        if (fs::path(name).extension() != ".json") {
            continue;
        }
        SCOPED_TRACE(name);
        meshio::Mesh json = meshio::readMesh((dir / name).string());
        meshio::Mesh lwo = meshio::readMesh((dir / fs::path(name).replace_extension(".lwo")).string());
        json.selection = {};
        EXPECT_EQ(lwo, json);
    }
}

}  // namespace

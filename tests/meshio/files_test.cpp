// Mesh files by path: telling formats apart, progress, and writing nothing on failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "meshio/meshio.h"
#include "tests/meshio/mesh_builders.h"
#include "tests/support/endless_fifo.h"
#include "tests/support/temp_folder.h"

using namespace meshtest;
using meshio::Mesh;
namespace fs = std::filesystem;

namespace {

class MeshFiles : public support::TempFolderTest {
protected:
    static std::string readError(const std::string &path)
    {
        return meshtest::errorOf([&] { meshio::readMesh(path); });
    }
};

TEST_F(MeshFiles, FormatToldByContentThenExtension)
{
    Mesh mesh = oneLayer(square(), {polygon({0, 1, 2}, "A")});
    std::string lwoAsTxt = write("mesh.txt", meshio::writeLwo(mesh, "x"));
    std::string jsonAsLwo = write("mesh.lwo", "\xEF\xBB\xBF\n  " + meshio::writeJson(mesh));
    std::string objAnyCase = write("mesh.OBJ", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nusemtl A\nf 1 2 3\n");
    for (const std::string &p : {lwoAsTxt, jsonAsLwo, objAnyCase}) {
        EXPECT_EQ(meshio::readMesh(p), mesh) << p;
    }
    meshio::ReadOptions asObj;
    asObj.format = meshio::Format::Obj;
    EXPECT_EQ(meshio::readMesh(write("mesh.txt", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nusemtl A\nf 1 2 3\n"), asObj),
              mesh);
    std::string unknown = write("notes.txt", "hello");
    EXPECT_EQ(readError(unknown),
              unknown + ": not a mesh file of a known format (the host's object format, OBJ or JSON)");
    EXPECT_NE(readError(path("missing.lwo")).find("missing.lwo: cannot open the file"), std::string::npos);
    EXPECT_NE(readError(write("short.lwo", "FORM")).find("short.lwo: byte 0: too short"), std::string::npos);
}

// Text in UTF-16 or UTF-32 is refused in one line that says which, by its
// byte order mark or by the zero bytes around its first character, whatever
// its name; UTF-8 with its mark is read.
TEST_F(MeshFiles, WideTextIsRefusedByItsEncoding)
{
    const std::string v = "v 0 0 0\n";
    auto utf16le = [](const std::string &ascii) {
        std::string wide;
        for (char c : ascii) wide += std::string{c, '\0'};
        return wide;
    };
    auto utf16be = [](const std::string &ascii) {
        std::string wide;
        for (char c : ascii) wide += std::string{'\0', c};
        return wide;
    };
    auto utf32le = [](const std::string &ascii) {
        std::string wide;
        for (char c : ascii) wide += std::string{c, '\0', '\0', '\0'};
        return wide;
    };
    struct Case {
        const char *name;
        std::string bytes;
        const char *encoding;
    } cases[] = {
        {"mesh.obj", "\xFF\xFE" + utf16le(v), "UTF-16 (little-endian, by its byte order mark)"},
        {"mesh.obj", "\xFE\xFF" + utf16be(v), "UTF-16 (big-endian, by its byte order mark)"},
        {"mesh.json", "\xFF\xFE" + utf16le("{}"), "UTF-16 (little-endian, by its byte order mark)"},
        {"mesh.obj", std::string("\xFF\xFE\0\0", 4) + utf32le(v), "UTF-32 (little-endian, by its byte order mark)"},
        {"mesh.obj", std::string("\0\0\xFE\xFF", 4) + std::string("\0\0\0v", 4),
         "UTF-32 (big-endian, by its byte order mark)"},
        {"mesh.obj", utf16le(v), "UTF-16 (little-endian)"},
        {"mesh.json", utf16be("{}"), "UTF-16 (big-endian)"},
        {"mesh.txt", utf32le("{}"), "UTF-32 (little-endian)"},
        {"mesh.obj", std::string("\0\0\0v\0\0\0 ", 8), "UTF-32 (big-endian)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.encoding);
        std::string path = write(c.name, c.bytes);
        EXPECT_EQ(readError(path), path + ": the file is text in " + c.encoding +
                                       "; only UTF-8 (or ASCII) text is read: save it as UTF-8");
    }
    EXPECT_EQ(
        meshtest::errorOf([&] { meshio::readObj(utf16le(v), "t.obj"); }),
        "t.obj: the file is text in UTF-16 (little-endian); only UTF-8 (or ASCII) text is read: save it as UTF-8");
    EXPECT_EQ(meshio::readMesh(write("utf8.obj", "\xEF\xBB\xBF" + v)).points.size(), 1u);
}

// A pipe that never ends, a device and a folder: each a one-line refusal,
// the pipe's at the input limit.
TEST_F(MeshFiles, StreamsEndAtTheInputLimit)
{
    std::string fifo = path("endless.obj");
    {
        support::EndlessFifo endless(fifo, "v 0 0 0\n");
        meshio::ReadOptions options;
        options.limits[meshio::Limits::Input] = 1 << 20;
        try {
            meshio::readMesh(fifo, options);
            ADD_FAILURE() << "no error";
        } catch (const meshio::LimitError &e) {
            EXPECT_EQ(e.kind(), meshio::Limits::Input);
            EXPECT_EQ(std::string(e.what()),
                      fifo + ": byte 1048576: more than 1048576 bytes of input, the limit on input");
        }
    }

    EXPECT_EQ(readError("/dev/zero"),
              "/dev/zero: not a mesh file of a known format (the host's object format, OBJ or JSON)");
    fs::create_directories(path("folder.json"));
    EXPECT_EQ(readError(path("folder.json")), path("folder.json") + ": byte 0: cannot read the file: Is a directory");
}

TEST_F(MeshFiles, WritesByExtensionAndNothingOnFailure)
{
    Mesh mesh = oneLayer(square(), {polygon({0, 1, 2, 3}, "A")});
    mesh.selection.polygons = {0};
    meshio::writeMesh(mesh, path("out.json"));
    EXPECT_EQ(meshio::readMesh(path("out.json")), mesh);
    meshio::writeMesh(mesh, path("out.lwo"));
    Mesh noSelection = mesh;
    noSelection.selection = {};
    EXPECT_EQ(meshio::readMesh(path("out.lwo")), noSelection);

    Mesh tooBig = oneLayer({{0, 0, 0}}, {polygon(std::vector<uint32_t>(1024, 0))});
    std::string before = meshio::writeJson(mesh);
    write("kept.lwo", before);
    EXPECT_THROW(meshio::writeMesh(tooBig, path("kept.lwo")), meshio::Error);
    EXPECT_THROW(meshio::writeMesh(mesh, path("out.obj")), meshio::Error);
    std::ifstream kept(path("kept.lwo"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), before);
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"kept.lwo", "out.json", "out.lwo"}));
}

TEST_F(MeshFiles, ProgressRisesToOne)
{
    Mesh mesh = oneLayer(square());
    for (uint32_t i = 0; i < 200000; ++i) {
        add(mesh, polygon({i % 4, (i + 1) % 4, (i + 2) % 4}));
    }
    meshio::writeMesh(mesh, path("big.lwo"));
    std::vector<double> shares;
    meshio::ReadOptions options;
    options.progress = [&](double share) { shares.push_back(share); };
    meshio::readMesh(path("big.lwo"), options);
    ASSERT_GE(shares.size(), 3u);
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_GT(shares.front(), 0.0);
    EXPECT_EQ(shares.back(), 1.0);
}

}  // namespace

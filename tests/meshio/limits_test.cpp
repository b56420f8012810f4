// The limits on what a file may make a reader take: each reader stops at
// the first one a file goes past, naming the place and the limit, and takes
// a file that reaches a limit exactly.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "meshio/meshio.h"
#include "tests/meshio/mesh_builders.h"

using namespace meshtest;
using meshio::Format;
using meshio::Limits;

namespace {

struct LimitCase {
    const char *name;
    Format format;
    Limits::Kind kind;
    uint64_t reached;  // the file reaches this value of the limit exactly
    std::string bytes;
    const char *message;  // with the limit one lower
};

std::vector<LimitCase> limitCases()
{
    const Bytes square4 = points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    const std::string lwo = form(Bytes()
                                     .chunk("TAGS", tags({"Red", "Blue", "Glass"}))
                                     .chunk("LAYR", layr(1, "front"))
                                     .chunk("PNTS", square4)
                                     .chunk("POLS", pols("FACE", {{0, 1, 2}, {0, 2, 3}}))
                                     .chunk("PTAG", ptag("SURF", {{0, 0}, {1, 1}}))
                                     .chunk("LAYR", layr(2, "")));
    const std::string obj = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nusemtl Red\nf 1 2 3\ng Blue\nf 1 3 4\n";
    const std::string json = R"({"layers": [{"name": "front"}, {"number": 2}],
        "points": [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]],
        "polygons": [{"vertices": [0, 1, 2], "surface": "Red"}, {"vertices": [0, 2, 3], "part": "Blue"}],
        "selection": {"polygons": [0, 1, 0], "edges": [[0, 1]]}})";
    return {
        {"object format: input", Format::Lwo, Limits::Input, lwo.size(), lwo,
         "byte 195: more than 195 bytes of input, the limit on input"},
        {"object format: points", Format::Lwo, Limits::Points, 4, lwo,
         "byte 66: PNTS chunk of 4 points: more than 3 points, the limit on points"},
        {"object format: polygons", Format::Lwo, Limits::Polygons, 2, lwo,
         "byte 142: more than 1 polygons, the limit on polygons"},
        {"object format: vertices", Format::Lwo, Limits::Vertices, 6, lwo,
         "byte 142: more than 5 vertices, the limit on vertices"},
        {"object format: names", Format::Lwo, Limits::Names, 3, lwo,
         "byte 30: more than 2 distinct names, the limit on names"},
        {"object format: name bytes", Format::Lwo, Limits::NameBytes, 12, lwo,
         "byte 30: more than 11 bytes of names, the limit on name-bytes"},
        {"object format: layers", Format::Lwo, Limits::Layers, 2, lwo,
         "byte 170: more than 1 layers, the limit on layers"},
        {"OBJ: input", Format::Obj, Limits::Input, obj.size(), obj, "byte 65: more than 65 bytes of input"},
        {"OBJ: points", Format::Obj, Limits::Points, 4, obj, "line 4: more than 3 points, the limit on points"},
        {"OBJ: polygons", Format::Obj, Limits::Polygons, 2, obj, "line 8: more than 1 polygons, the limit on polygons"},
        {"OBJ: vertices", Format::Obj, Limits::Vertices, 6, obj, "line 8: more than 5 vertices, the limit on vertices"},
        {"OBJ: names", Format::Obj, Limits::Names, 2, obj, "line 7: more than 1 distinct names, the limit on names"},
        {"OBJ: name bytes", Format::Obj, Limits::NameBytes, 7, obj,
         "line 7: more than 6 bytes of names, the limit on name-bytes"},
        {"JSON: input", Format::Json, Limits::Input, json.size(), json, "byte 280: more than 280 bytes of input"},
        {"JSON: points", Format::Json, Limits::Points, 4, json,
         "at /points/3: more than 3 points, the limit on points"},
        {"JSON: polygons", Format::Json, Limits::Polygons, 3, json,
         "at /selection/polygons/2: more than 2 polygons, the limit on polygons"},
        {"JSON: vertices", Format::Json, Limits::Vertices, 6, json,
         "at /polygons/1/vertices/2: more than 5 vertices, the limit on vertices"},
        {"JSON: names", Format::Json, Limits::Names, 2, json,
         "at /polygons/1/part: more than 1 distinct names, the limit on names"},
        {"JSON: name bytes", Format::Json, Limits::NameBytes, 7, json,
         "at /polygons/1/part: more than 6 bytes of names, the limit on name-bytes"},
        {"JSON: layers", Format::Json, Limits::Layers, 2, json,
         "at /layers/1: more than 1 layers, the limit on layers"},
    };
}

TEST(Limits, EachReaderStopsAtEachLimit)
{
    for (const LimitCase &c : limitCases()) {
        SCOPED_TRACE(c.name);
        meshio::ReadOptions options;
        options.limits[c.kind] = c.reached;
        Outcome reached = readAtOnce(c.bytes, c.format, options);
        EXPECT_TRUE(reached.mesh) << reached.error;
        options.limits[c.kind] = c.reached - 1;
        try {
            switch (c.format) {
            case Format::Lwo: meshio::readLwo(c.bytes, "t", options); break;
            case Format::Json: meshio::readJson(c.bytes, "t", options); break;
            case Format::Obj: meshio::readObj(c.bytes, "t", options); break;
            }
            ADD_FAILURE() << "no error";
        } catch (const meshio::LimitError &e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        expectSameInPieces(c.bytes, c.format, options);
    }
}

// A pipe's chunks may claim far more than it holds: read through a pipe,
// such a file is refused for its early end, with no room taken for what
// its chunks claim (here 1.2 GB of points, or polygons at the rate of a
// FORM that claims 4 GB), which memory of 256 MiB more than the test's
// could not give.
TEST(Limits, PipeWhoseChunksClaimMoreTakesNoRoomForIt)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the test leaves";
#else
    const Bytes square4 = points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    Bytes claimedPoints = Bytes().id("PNTS").u4(100'000'008 * 12).raw(square4.str());
    std::string lyingPoints = Bytes().id("FORM").u4(0xFFFFFFF0).id("LWO2").raw(claimedPoints.str()).str();
    std::string lyingForm = Bytes()
                                .id("FORM")
                                .u4(0xFFFFFFF0)
                                .id("LWO2")
                                .chunk("PNTS", square4)
                                .chunk("POLS", pols("FACE", {{0, 1, 2}}))
                                .chunk("POLS", pols("FACE", {{0, 2, 3}}))
                                .str();
    for (const std::string &bytes : {lyingPoints, lyingForm}) {
        pid_t child = fork();
        if (child == 0) {
            rlimit memory{};
            getrlimit(RLIMIT_AS, &memory);
            std::ifstream status("/proc/self/status");
            for (std::string line; std::getline(status, line);) {
                if (line.rfind("VmSize:", 0) == 0) {
                    memory.rlim_cur = static_cast<rlim_t>(std::stoull(line.substr(7)) * 1024 + (uint64_t{256} << 20));
                }
            }
            setrlimit(RLIMIT_AS, &memory);
            try {
                meshio::detail::readInPieces(bytes, Format::Lwo, 4096, "t");
            } catch (const meshio::Error &e) {
                _exit(std::string(e.what()).find("the file ends inside the FORM") != std::string::npos ? 0 : 2);
            } catch (const std::bad_alloc &) {
                _exit(3);
            }
            _exit(4);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    }
#endif
}

TEST(Limits, DefaultsTakeTensOfMillionsOfPolygons)
{
    const Limits limits;
    EXPECT_GE(limits[Limits::Polygons], 100'000'000u);
    EXPECT_GE(limits[Limits::Points], 100'000'000u);
    EXPECT_GE(limits[Limits::Vertices], 4 * 100'000'000u);
    EXPECT_GE(limits[Limits::Input], uint64_t{120} * 100'000'000u);  // JSON takes some 120 bytes a quad
    for (int kind = 0; kind < Limits::Count; ++kind) {
        EXPECT_LE(limits.values[static_cast<size_t>(kind)], Limits::maximum(static_cast<Limits::Kind>(kind)))
            << Limits::name(static_cast<Limits::Kind>(kind));
    }
}

}  // namespace

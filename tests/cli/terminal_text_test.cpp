// Texts from a file (names in a mesh, a type code, a file's own name) reach
// the terminal escaped one way in every subcommand: no control character or
// escape sequence in a file acts on the user's terminal.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "cli_process.h"
#include "meshio/meshio.h"

namespace {

using clitest::runCli;

// Bytes a terminal acts on: C0 controls but the line end, DEL, and the C1
// controls as UTF-8 encodes them.
size_t rawControls(const std::string &text)
{
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F) ++count;
        if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            ++count;
    }
    return count;
}

// Names that colour the terminal, ring its bell, open a C1 control
// sequence, rub out and hold a byte that is not UTF-8. In the host's object
// format, which keeps bytes as they are.
meshio::Mesh hostileMesh()
{
    meshio::Mesh mesh;
    mesh.layers = {{0, "\x1b[31mred"}, {1, "bell\x07"}};
    mesh.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}};
    mesh.pointLayers = {0, 0, 0, 0, 1, 1, 1};
    const uint32_t a[] = {0, 1, 2}, b[] = {0, 2, 3}, c[] = {4, 5, 6};
    mesh.addPolygon(a, meshio::faceType, 0, mesh.nameId("\x1b]0;title\x07"),
                    mesh.nameId("csi\xc2\x9b"
                                "2J"));
    mesh.addPolygon(b, meshio::faceType, 0, mesh.nameId("rub\x7fout"), meshio::noName, mesh.nameId("not \xff UTF-8"));
    mesh.addPolygon(c, meshio::faceType, 1);
    mesh.selection.polygons = {0, 1};
    return mesh;
}

struct Shown {
    const char *name;
    std::vector<std::string> args;   // after the program's name; MESH stands for the mesh file
    std::vector<std::string> shows;  // what must appear in the output, escaped
};

void PrintTo(const Shown &c, std::ostream *out) { *out << c.name; }

const Shown shownCases[] = {
    {"info",
     {"info", "MESH", "--layers", "all"},
     {"\"\\u001B[31mred\"", "\"bell\\u0007\"", "\"\\u001B]0;title\\u0007\"", "\"csi\\u009B2J\"", "\"rub\\u007Fout\"",
      "\"not \\xFF UTF-8\""}},
    {"info_json",
     {"info", "MESH", "--json"},
     {"\\u001b[31mred", "csi\\u009b2J", "rub\\u007fout", "\"not \\\\xFF UTF-8\""}},
    {"run",
     {"run", "MESH", "TrovaSurf", "TrovaPart", "--select-polygons", "0,1", "--layers", "all", "--host-build", "2000"},
     {"layers 0 \"\\u001B[31mred\", 1 \"bell\\u0007\"", "\"SURFACE\" \"\\u001B]0;title\\u0007\"",
      "\"SURFACE\" \"rub\\u007Fout\""}},
    {"run_json",
     {"run", "MESH", "TrovaSurf", "--select-polygons", "0,1", "--layers", "all", "--json", "--host-build", "2000"},
     {"\\u001b[31mred", "\\u001b]0;title\\u0007", "rub\\u007fout"}},
    {"batch",
     {"batch", "TrovaSurf,TrovaPart", "MESH", "--select-polygons", "0,1", "--layers", "all", "--host-build", "2000"},
     {"\\u001b[31mred", "\\u001b]0;title\\u0007", "rub\\u007fout"}},
};

class TerminalText : public testing::TestWithParam<Shown> {};

TEST_P(TerminalText, ReachesTheTerminalEscaped)
{
    clitest::ScratchDir dir;
    std::string mesh = dir.path("hostile.lwo");
    meshio::writeMesh(hostileMesh(), mesh);
    std::vector<std::string> args = GetParam().args;
    for (std::string &arg : args)
        if (arg == "MESH") arg = mesh;
    clitest::Outcome outcome = runCli(args);
    ASSERT_LE(outcome.status, 3) << outcome.err;
    EXPECT_NE(outcome.status, 2) << outcome.err;
    EXPECT_EQ(rawControls(outcome.out), 0u) << outcome.out;
    EXPECT_EQ(rawControls(outcome.err), 0u) << outcome.err;
    for (const std::string &shown : GetParam().shows)
        EXPECT_NE(outcome.out.find(shown), std::string::npos) << shown << " in\n" << outcome.out;
}

INSTANTIATE_TEST_SUITE_P(Subcommands, TerminalText, testing::ValuesIn(shownCases),
                         [](const auto &param) { return std::string(param.param.name); });

// A file's own name, from the command line or a batch list, is escaped in
// the lines that name it too.
TEST(TerminalText, FileNamesAreEscapedToo)
{
    clitest::ScratchDir dir;
    std::string mesh =
        dir.write("\x1b[5mblink.json", R"({"points": [[0,0,0],[1,0,0],[1,1,0]], "polygons": [{"vertices": [0,1,2]}]})");
    std::string missing = dir.path("\x1b[5mmissing.json");
    std::string list = dir.write("list.txt", mesh + "\n" + missing + "\n");
    for (const std::vector<std::string> &args : {std::vector<std::string>{"info", mesh},
                                                 {"run", mesh, "TrovaFace"},
                                                 {"info", missing},
                                                 {"batch", "TrovaFace", "--list", list}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        clitest::Outcome outcome = runCli(args);
        EXPECT_EQ(rawControls(outcome.out), 0u) << outcome.out;
        EXPECT_EQ(rawControls(outcome.err), 0u) << outcome.err;
        std::string shown = outcome.out + outcome.err;
        EXPECT_TRUE(shown.find("\\u001B[5m") != std::string::npos || shown.find("\\u001b[5m") != std::string::npos)
            << shown;
    }
}

// Names of files that differ in bytes that are not UTF-8 differ in the JSON
// outputs too: each such byte is written \xNN, as the text outputs show it,
// and a name that holds those four characters itself has its backslash
// doubled where the name tells its file from the others, in the JSON and
// on the terminal alike.
TEST(TerminalText, FileNamesNotInUtf8StayApartInJson)
{
    clitest::ScratchDir dir;
    const char *const square = R"({"points": [[0,0,0],[1,0,0],[1,1,0]], "polygons": [{"vertices": [0,1,2]}]})";
    std::string ff = dir.write("a\xff.json", square), fe = dir.write("a\xfe.json", square);
    std::string lookalike = dir.write("a\\xFF.json", square);
    clitest::Outcome batch =
        runCli({"batch", "TrovaFace", ff, fe, dir.path("b\xff.json"), lookalike, dir.path("b\\xFF.json")});
    std::vector<std::string> paths, errors;
    std::istringstream lines(batch.out);
    for (std::string line; std::getline(lines, line);) {
        nlohmann::json record = nlohmann::json::parse(line);
        paths.push_back(record["path"]);
        if (record.contains("error")) errors.push_back(record["error"]);
    }
    EXPECT_EQ(paths,
              (std::vector<std::string>{dir.path("a\\xFF.json"), dir.path("a\\xFE.json"), dir.path("b\\xFF.json"),
                                        dir.path("a\\\\xFF.json"), dir.path("b\\\\xFF.json")}));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], dir.path("b\\xFF.json") + ": cannot open the file: No such file or directory");
    EXPECT_EQ(runCli({"info", ff}).out.substr(0, dir.path("a\\xFF.json\n").size()), dir.path("a\\xFF.json\n"));
    EXPECT_EQ(runCli({"info", lookalike}).out.substr(0, dir.path("a\\\\xFF.json\n").size()),
              dir.path("a\\\\xFF.json\n"));
    EXPECT_EQ(nlohmann::json::parse(runCli({"info", lookalike, "--json"}).out)["input"], dir.path("a\\\\xFF.json"));
    EXPECT_EQ(nlohmann::json::parse(runCli({"run", fe, "TrovaFace", "--json"}).out)["input"], dir.path("a\\xFE.json"));
    EXPECT_EQ(nlohmann::json::parse(runCli({"info", ff, "--json"}).out)["input"], dir.path("a\\xFF.json"));
}

}  // namespace

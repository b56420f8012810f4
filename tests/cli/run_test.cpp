// wextools run, end to end: the built program loads the built module, runs
// commands on a mesh file and reports in JSON.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli_process.h"

namespace {

using clitest::runCli;
using nlohmann::json;

// A strip of six polygons over a 5 x 2 grid of points (point j*5+i at x i,
// y j): FACE and PATCH, shared surfaces and parts, sketch colours with
// untagged polygons, one irregular polygon (4) and one triangle that repeats
// a vertex (5), whose surface is outside ASCII.
const char *const stripMesh = R"j({
  "points": [[0,0,0],[1,0,0],[2,0,0],[3,0,0],[4,0,0],[0,1,0],[1,1,0],[2,1,0],[3,1,0],[4,1,0]],
  "polygons": [
    {"vertices": [0,1,6,5], "type": "FACE",  "surface": "Metal", "part": "Body", "color": "Red"},
    {"vertices": [1,2,7,6], "type": "FACE",  "surface": "Wood",  "part": "Body", "color": "Blue"},
    {"vertices": [2,3,8,7], "type": "PATCH", "surface": "Metal", "part": null,   "color": null},
    {"vertices": [3,4,9,8], "type": "PATCH", "surface": "Glass", "part": "Lid",  "color": "Red"},
    {"vertices": [5,6,7,6], "type": "FACE",  "surface": "Wood",  "part": null,   "color": null},
    {"vertices": [0,1,0],   "type": "FACE",  "surface": "M\u00e9tal", "part": "Lid", "color": "Blue"}
  ],
  "selection": {"points": [], "polygons": [], "edges": []}
})j";

class Run : public testing::Test {
protected:
    clitest::ScratchDir dir;
    std::string mesh = dir.write("strip.json", stripMesh);

    json runJson(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"run", mesh});
        args.push_back("--json");
        clitest::Outcome outcome = runCli(args);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");
        return json::parse(outcome.out);
    }
};

struct CommandCase {
    const char *name;
    std::vector<std::string> args;  // commands and options after the mesh
    const char *runs;               // the expected "runs" array
    const char *selection;          // the expected "selection"
};

void PrintTo(const CommandCase &c, std::ostream *out) { *out << testing::PrintToString(c.args); }

const CommandCase commandCases[] = {
    {"face",
     {"TrovaFace"},
     R"j([{"command": "TrovaFace", "result": 0, "host_commands": [{"name": "SEL_POLYGON", "args": ["SET", "FACE"]}],
          "messages": [], "dialog": null}])j",
     R"j({"points": {"count": 0, "ranges": []}, "polygons": {"count": 4, "ranges": [[0, 1], [4, 5]]},
          "edges": {"count": 0, "pairs": []}})j"},
    {"subpatch",
     {"TrovaSubP", "--select-polygons", "0"},
     R"j([{"command": "TrovaSubP", "result": 0, "host_commands": [{"name": "SEL_POLYGON", "args": ["SET", "PATCH"]}],
          "messages": [], "dialog": null}])j",
     R"j({"points": {"count": 0, "ranges": []}, "polygons": {"count": 3, "ranges": [[0, 0], [2, 3]]},
          "edges": {"count": 0, "pairs": []}})j"},
    // Names come sorted by their bytes; the non-ASCII one reaches the host in
    // its code page and is shown decoded.
    {"surface",
     {"TrovaSurf", "--select-polygons", "1,5"},
     R"j([{"command": "TrovaSurf", "result": 0, "host_commands": [
            {"name": "SEL_POLYGON", "args": ["SET", "SURFACE", "M\u00e9tal"]},
            {"name": "SEL_POLYGON", "args": ["SET", "SURFACE", "Wood"]}],
          "messages": [], "dialog": null}])j",
     R"j({"points": {"count": 0, "ranges": []}, "polygons": {"count": 3, "ranges": [[1, 1], [4, 5]]},
          "edges": {"count": 0, "pairs": []}})j"},
    // A selected polygon without a part brings in every polygon without one.
    {"part",
     {"TrovaPart", "--select-polygons", "0,2"},
     R"j([{"command": "TrovaPart", "result": 0, "host_commands": [
            {"name": "SEL_POLYGON", "args": ["SET", "PART", "Body"]},
            {"name": "SEL_POLYGON", "args": ["SET", "PART", null]}],
          "messages": [], "dialog": null}])j",
     R"j({"points": {"count": 0, "ranges": []}, "polygons": {"count": 4, "ranges": [[0, 2], [4, 4]]},
          "edges": {"count": 0, "pairs": []}})j"},
    {"colour",
     {"TrovaColor", "--select-polygons", "0"},
     R"j([{"command": "TrovaColor", "result": 0, "host_commands": [], "messages": [], "dialog": null}])j",
     R"j({"points": {"count": 0, "ranges": []}, "polygons": {"count": 2, "ranges": [[0, 0], [3, 3]]},
          "edges": {"count": 0, "pairs": []}})j"},
    {"untagged colour",
     {"TrovaColor", "--select-polygons", "2"},
     R"j([{"command": "TrovaColor", "result": 0, "host_commands": [], "messages": [], "dialog": null}])j",
     R"j({"points": {"count": 0, "ranges": []}, "polygons": {"count": 2, "ranges": [[2, 2], [4, 4]]},
          "edges": {"count": 0, "pairs": []}})j"},
    // The triangle that repeats a vertex is not irregular.
    {"irregular",
     {"Sel_IrregulaPol", "--select-polygons", "1"},
     R"j([{"command": "Sel_IrregulaPol", "result": 0, "host_commands": [{"name": "SEL_POLYGON", "args": ["CLEAR"]}],
          "messages": [{"kind": "info", "text": "Found Irregular Pols", "detail": "1"}], "dialog": null}])j",
     R"j({"points": {"count": 0, "ranges": []}, "polygons": {"count": 1, "ranges": [[4, 4]]},
          "edges": {"count": 0, "pairs": []}})j"},
    // Shrinking 3 selected to 1: the generator's first draws mark pool
    // entries 2 and 0, which are deselected.
    {"random",
     {"RandomDeSel", "--select-polygons", "0-2", "--answer", "1"},
     R"j([{"command": "RandomDeSel", "result": 0, "host_commands": [], "messages": [],
          "dialog": {"title": "Random Polygon", "label": "(Max:        6)", "maximum": 6, "initial": 3, "answered": 1,
                     "accepted": true}}])j",
     R"j({"points": {"count": 0, "ranges": []}, "polygons": {"count": 1, "ranges": [[1, 1]]},
          "edges": {"count": 0, "pairs": []}})j"},
    {"random cancelled",
     {"RandomDeSel", "--select-polygons", "0-2", "--cancel"},
     R"j([{"command": "RandomDeSel", "result": 0, "host_commands": [], "messages": [],
          "dialog": {"title": "Random Polygon", "label": "(Max:        6)", "maximum": 6, "initial": 3, "answered": null,
                     "accepted": false}}])j",
     R"j({"points": {"count": 0, "ranges": []}, "polygons": {"count": 3, "ranges": [[0, 2]]},
          "edges": {"count": 0, "pairs": []}})j"},
    // The field's event clamps a typed 0 to 1.
    {"random clamped",
     {"RandomDeSel", "--mode", "points", "--select-points", "3,4", "--dialog", "type:0,key:enter"},
     R"j([{"command": "RandomDeSel", "result": 0, "host_commands": [], "messages": [],
          "dialog": {"title": "Random Point", "label": "(Max:       10)", "maximum": 10, "initial": 2, "answered": 1,
                     "accepted": true}}])j",
     R"j({"points": {"count": 1, "ranges": [[4, 4]]}, "polygons": {"count": 0, "ranges": []},
          "edges": {"count": 0, "pairs": []}})j"},
    {"random volume",
     {"RandomDeSel", "--mode", "volume", "--select-polygons", "0"},
     R"j([{"command": "RandomDeSel", "result": 0, "host_commands": [],
          "messages": [{"kind": "warning", "text": "unsupport Volume", "detail": null}], "dialog": null}])j",
     R"j({"points": {"count": 0, "ranges": []}, "polygons": {"count": 1, "ranges": [[0, 0]]},
          "edges": {"count": 0, "pairs": []}})j"},
    {"clear all",
     {"DeSelectsAll", "--select-points", "1", "--select-polygons", "0", "--select-edges", "1-0"},
     R"j([{"command": "DeSelectsAll", "result": 0, "host_commands": [
            {"name": "SEL_EDGE", "args": ["CLEAR"]}, {"name": "SEL_POINT", "args": ["CLEAR"]},
            {"name": "SEL_POLYGON", "args": ["CLEAR"]}],
          "messages": [], "dialog": null}])j",
     R"j({"points": {"count": 0, "ranges": []}, "polygons": {"count": 0, "ranges": []},
          "edges": {"count": 0, "pairs": []}})j"},
    {"clear all, old host",
     {"DeSelectsAll", "--mode", "edges", "--host-major", "8", "--select-points", "1", "--select-edges", "6-7"},
     R"j([{"command": "DeSelectsAll", "result": 0, "host_commands": [
            {"name": "SEL_POINT", "args": ["CLEAR"]}, {"name": "SEL_POLYGON", "args": ["CLEAR"]}],
          "messages": [], "dialog": null}])j",
     R"j({"points": {"count": 0, "ranges": []}, "polygons": {"count": 0, "ranges": []},
          "edges": {"count": 1, "pairs": [[6, 7]]}})j"},
    // No product word: major version 0, so the edges stay selected.
    {"clear all, no product info",
     {"DeSelectsAll", "--no-product-info", "--select-polygons", "0", "--select-edges", "6-7"},
     R"j([{"command": "DeSelectsAll", "result": 0, "host_commands": [
            {"name": "SEL_POINT", "args": ["CLEAR"]}, {"name": "SEL_POLYGON", "args": ["CLEAR"]}],
          "messages": [], "dialog": null}])j",
     R"j({"points": {"count": 0, "ranges": []}, "polygons": {"count": 0, "ranges": []},
          "edges": {"count": 1, "pairs": [[6, 7]]}})j"},
    {"clear current",
     {"DeSelectsCur", "--mode", "edges", "--select-points", "1", "--select-edges", "6-7,0-5"},
     R"j([{"command": "DeSelectsCur", "result": 0, "host_commands": [{"name": "SEL_EDGE", "args": ["CLEAR"]}],
          "messages": [], "dialog": null}])j",
     R"j({"points": {"count": 1, "ranges": [[1, 1]]}, "polygons": {"count": 0, "ranges": []},
          "edges": {"count": 0, "pairs": []}})j"},
};

class CommandRun : public Run, public testing::WithParamInterface<CommandCase> {};

TEST_P(CommandRun, ReportsWhatTheCommandDid)
{
    json report = runJson(GetParam().args);
    EXPECT_EQ(report["runs"], json::parse(GetParam().runs));
    EXPECT_EQ(report["selection"], json::parse(GetParam().selection));
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandRun, testing::ValuesIn(commandCases),
                         [](const testing::TestParamInfo<CommandCase> &param) {
                             std::string name;
                             for (const char *c = param.param.name; *c; ++c) name += std::isalnum(*c) ? *c : '_';
                             return name;
                         });

// The n-th answer goes to the n-th dialog, whichever option gave it, and the
// random generator carries from one run to the next: the second run draws
// the values after the first run's.
TEST_F(Run, AnswersDialogsInOrderAndCarriesTheGenerator)
{
    json report = runJson({"RandomDeSel", "RandomDeSel", "RandomDeSel", "--select-polygons", "0-2", "--answer", "1",
                           "--cancel", "--dialog", "type:3,key:d"});
    ASSERT_EQ(report["runs"].size(), 3u);
    EXPECT_EQ(report["runs"][0]["dialog"]["answered"], 1);
    EXPECT_EQ(report["runs"][1]["dialog"]["accepted"], false);
    EXPECT_EQ(report["runs"][2]["dialog"]["initial"], 1);
    EXPECT_EQ(report["runs"][2]["dialog"]["answered"], 3);
    // After [1]: growing to 3 from the pool 0, 2, 3, 4, 5, the next draws
    // mark entry 3, repeat it twice (rejected) and mark entry 4.
    EXPECT_EQ(report["selection"]["polygons"], json::parse(R"({"count": 3, "ranges": [[1, 1], [4, 5]]})"));
}

// An option that takes one value takes one: the arguments after it stay
// commands.
TEST_F(Run, OptionsOfOneValueLeaveTheNextArgumentAlone)
{
    json report = runJson({"RandomDeSel", "--answer", "1", "DeSelectsCur", "--dialog", "cancel", "RandomDeSel",
                           "--limit", "points=100", "TrovaFace"});
    ASSERT_EQ(report["runs"].size(), 4u);
    EXPECT_EQ(report["runs"][0]["dialog"]["answered"], 1);
    EXPECT_EQ(report["runs"][1]["command"], "DeSelectsCur");
    EXPECT_EQ(report["runs"][2]["dialog"]["accepted"], false);
    EXPECT_EQ(report["runs"][3]["command"], "TrovaFace");
}

TEST_F(Run, DialogWithNoAnswerLeftIsCancelled)
{
    json report = runJson({"RandomDeSel", "--select-polygons", "0"});
    EXPECT_EQ(report["runs"][0]["dialog"]["accepted"], false);
    EXPECT_EQ(report["selection"]["polygons"], json::parse(R"({"count": 1, "ranges": [[0, 0]]})"));
}

// On a host of build 2285 or lower names go over as UTF-8 bytes; the report
// shows them as the host's code page (Windows-1252) reads them.
TEST_F(Run, ShowsArgumentsAsTheHostCodePageDecodesThem)
{
    json report = runJson({"TrovaSurf", "--host-build", "2285", "--select-polygons", "5"});
    EXPECT_EQ(report["runs"][0]["host_commands"][0]["args"],
              json::parse(R"j(["SET", "SURFACE", "M\u00c3\u00a9tal"])j"));
}

// "Á" is C3 81 in UTF-8; Windows-1252 reads 81 as the control U+0081,
// which the text report writes as an escape.
TEST(RunText, ControlCharactersShowAsEscapes)
{
    clitest::ScratchDir dir;
    std::string mesh = dir.write("arctic.json", R"j({"points": [[0,0,0],[1,0,0],[1,1,0]],
        "polygons": [{"vertices": [0,1,2], "surface": "\u00c1rtico"}, {"vertices": [0,2,1]}],
        "selection": {"polygons": [0]}})j");
    clitest::Outcome outcome = runCli({"run", mesh, "TrovaSurf", "--host-build", "2000"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("  host command: SEL_POLYGON \"SET\" \"SURFACE\" \"\u00c3\\u0081rtico\"\n"),
              std::string::npos)
        << outcome.out;
}

// --timings adds the time of each step to either report and changes
// nothing else in it: in JSON a "timings" object after the selection, in
// text a section after the report, each command under its name, in order.
TEST_F(Run, TimingsNameEveryStepAndLeaveTheReportAsItWas)
{
    const std::vector<std::string> commands = {"TrovaFace", "Sel_IrregulaPol", "TrovaFace"};
    json plain = runJson(commands);
    std::vector<std::string> timed = commands;
    timed.push_back("--timings");
    json report = runJson(timed);
    json timings = report["timings"];
    report.erase("timings");
    EXPECT_EQ(report, plain);
    ASSERT_EQ(timings["commands"].size(), commands.size());
    for (size_t i = 0; i < commands.size(); ++i) {
        EXPECT_EQ(timings["commands"][i]["command"], commands[i]);
        EXPECT_GE(timings["commands"][i]["ms"].get<double>(), 0.0);
    }
    for (const char *step : {"reading", "building", "writing"}) EXPECT_GE(timings[step].get<double>(), 0.0) << step;

    timed.insert(timed.begin(), {"run", mesh});
    clitest::Outcome text = runCli(timed);
    EXPECT_EQ(text.status, 0) << text.err;
    size_t section = text.out.find("\ntimings (ms)\n");
    ASSERT_NE(section, std::string::npos) << text.out;
    std::string rows = text.out.substr(section + 1);
    size_t at = 0;
    for (const char *row :
         {"reading", "building the host's mesh", "TrovaFace", "Sel_IrregulaPol", "TrovaFace", "writing"}) {
        at = rows.find(std::string("\n  ") + row + " ", at);
        EXPECT_NE(at, std::string::npos) << row << " in\n" << rows;
    }
}

TEST_F(Run, TextReportNamesWhatChanged)
{
    clitest::Outcome outcome = runCli({"run", mesh, "TrovaFace", "Sel_IrregulaPol", "--select-polygons", "2,3"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, mesh + ": foreground layer 0\n"
                                  "TrovaFace: result 0\n"
                                  "  host command: SEL_POLYGON \"SET\" \"FACE\"\n"
                                  "Sel_IrregulaPol: result 0\n"
                                  "  host command: SEL_POLYGON \"CLEAR\"\n"
                                  "  info: \"Found Irregular Pols\", detail \"1\"\n"
                                  "selection before: 0 points, 2 polygons, 0 edges\n"
                                  "selection after:  0 points, 1 polygon, 0 edges\n"
                                  "  polygons selected: 4\n"
                                  "  polygons deselected: 2-3\n");
}

// A module that changes the geometry (a fan of triangles for each polygon
// of up to eight points, 23 here, each polygon removed, the first point
// moved): the report says so and tells no change of the selection, whose
// indices are of the mesh it left; the files that would show the mesh as
// read are not written, and the run fails.
TEST_F(Run, AModuleThatChangesTheGeometryIsShownForWhatItDid)
{
    clitest::Outcome outcome = runCli({"run", mesh, "Sound", "--module", WEXTOOLS_GEOMETRY_MODULE_PATH});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, mesh + ": foreground layer 0\n"
                                  "warning: the commands changed the geometry (points 10 to 16, polygons 6 to 23): "
                                  "the selection after is of the mesh they left, numbered anew, so no change of the "
                                  "selection is told\n"
                                  "Sound: result 0\n"
                                  "  no host commands, messages or dialogs\n"
                                  "selection before: 0 points, 0 polygons, 0 edges\n"
                                  "selection after:  0 points, 0 polygons, 0 edges\n");
    outcome = runCli({"run", mesh, "Sound", "--module", WEXTOOLS_GEOMETRY_MODULE_PATH, "--json"});
    json report = json::parse(outcome.out);
    EXPECT_TRUE(report["changes"].is_null());
    EXPECT_EQ(report["geometry"],
              json::parse(R"({"points_before": 10, "polygons_before": 6, "points_after": 16, "polygons_after": 23})"));
    std::string saved = dir.path("saved.json");
    outcome = runCli({"run", mesh, "Sound", "--module", WEXTOOLS_GEOMETRY_MODULE_PATH, "--save", saved});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("wextools: --save: not written: the commands changed the geometry"), std::string::npos)
        << outcome.err;
    EXPECT_FALSE(std::filesystem::exists(saved));
}

TEST_F(Run, InfoCountsTagsAndRepeatedVertices)
{
    clitest::Outcome outcome = runCli({"info", mesh});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, mesh + "\n"
                                  "  points                         10\n"
                                  "  polygons                        6\n"
                                  "  edges                          13\n"
                                  "  layers                          1\n"
                                  "stored selection\n"
                                  "  points                          0\n"
                                  "  polygons                        0\n"
                                  "  edges                           0\n"
                                  "polygons per type\n"
                                  "  FACE                            4\n"
                                  "  PATCH                           2\n"
                                  "polygons per surface\n"
                                  "  \"Glass\"                         1\n"
                                  "  \"Metal\"                         2\n"
                                  "  \"Métal\"                         1\n"
                                  "  \"Wood\"                          2\n"
                                  "  (untagged)                      0\n"
                                  "polygons per part\n"
                                  "  \"Body\"                          2\n"
                                  "  \"Lid\"                           2\n"
                                  "  (untagged)                      2\n"
                                  "polygons per sketch colour\n"
                                  "  \"Blue\"                          2\n"
                                  "  \"Red\"                           2\n"
                                  "  (untagged)                      2\n"
                                  "polygons naming a vertex more than once\n"
                                  "  any size                        2\n"
                                  "  of more than 3 vertices         1\n");
}

// "-" and /dev/stdin read standard input: the first bytes tell the host's
// object format and JSON, --format tells the rest (and overrides a name).
TEST(StandardInput, ReadsTheMeshFromStandardInput)
{
    const std::string obj = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\nf 1 2 3 3\n";
    const std::string lwo = clitest::readFile(WEXTOOLS_SOURCE_DIR "/examples/irregular.lwo");
    clitest::ScratchDir dir;
    dir.write("mesh.obj", obj);
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int status;
        const char *out;  // the text report's first line, or the whole of standard error
    } cases[] = {
        {{"run", "-", "Sel_IrregulaPol", "--format", "obj"}, obj, 0, "-: foreground layer 0\n"},
        {{"run", "/dev/stdin", "Sel_IrregulaPol", "--format", "obj"}, obj, 0, "/dev/stdin: foreground layer 0\n"},
        {{"run", "-", "Sel_IrregulaPol"}, lwo, 0, "-: foreground layer 0\n"},
        {{"run", "-", "Sel_IrregulaPol"}, stripMesh, 0, "-: foreground layer 0\n"},
        {{"run", "-", "Sel_IrregulaPol"},
         obj,
         2,
         "wextools: standard input: not a mesh file of a known format (the host's object format, OBJ or JSON); "
         "--format lwo, obj or json reads it as one\n"},
        {{"info", "-"},
         obj,
         2,
         "wextools: standard input: not a mesh file of a known format (the host's object format, OBJ or JSON); "
         "--format lwo, obj or json reads it as one\n"},
        {{"run", "mesh.obj", "TrovaFace", "--format", "lwo"},
         "",
         2,
         "wextools: mesh.obj: byte 0: not an IFF FORM file\n"},
        {{"info", "-", "--format", "ply"},
         obj,
         2,
         "wextools: --format: \"ply\" is not a mesh format (lwo, obj, json)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        clitest::Outcome outcome = runCli(c.args, dir.path(""), c.input);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        if (c.status == 0) {
            EXPECT_EQ(outcome.out.substr(0, outcome.out.find('\n') + 1), c.out);
            EXPECT_NE(outcome.out.find("info: \"Found Irregular Pols\""), std::string::npos) << outcome.out;
        } else {
            EXPECT_EQ(outcome.err, c.out);
        }
    }
    clitest::Outcome info = runCli({"info", "-", "--format", "obj", "--json"}, dir.path(""), obj);
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(json::parse(info.out)["polygons"], 2);
    EXPECT_EQ(json::parse(info.out)["input"], "-");
}

// Two layers: a FACE quad in layer 0, a FACE and a PATCH triangle in layer
// 3; the stored selection is the PATCH.
const char *const layeredMesh = R"j({
  "layers": [{"number": 0, "name": "front"}, {"number": 3, "name": "back"}],
  "points": [[0,0,0],[1,0,0],[1,1,0],[0,1,0],[0,0,5],[1,0,5],[1,1,5]],
  "point_layers": [0,0,0,0,1,1,1],
  "polygons": [{"vertices": [0,1,2,3], "type": "FACE"},
               {"vertices": [4,5,6], "type": "FACE", "layer": 1},
               {"vertices": [4,6,5], "type": "PATCH", "layer": 1}],
  "selection": {"polygons": [2]}
})j";

struct ScopeCase {
    std::vector<std::string> args;
    const char *polygons;  // selected after the run: the report's count and ranges
};

// The commands see the foreground layers (--layer by number, else all);
// --select-polygons replaces the stored selection, "" with none; info
// --layer counts that layer alone.
TEST(Layers, ForegroundLayerSelectionReplacementAndInfo)
{
    clitest::ScratchDir dir;
    std::string mesh = dir.write("layered.json", layeredMesh);
    const ScopeCase cases[] = {
        {{"TrovaFace"}, R"({"count": 3, "ranges": [[0, 2]]})"},
        {{"TrovaFace", "--layer", "0"}, R"({"count": 2, "ranges": [[0, 0], [2, 2]]})"},
        {{"TrovaFace", "--layer", "3"}, R"({"count": 2, "ranges": [[1, 2]]})"},
        {{"TrovaFace", "--select-polygons", ""}, R"({"count": 2, "ranges": [[0, 1]]})"},
        {{"TrovaFace", "--layer", "0", "--select-polygons", ""}, R"({"count": 1, "ranges": [[0, 0]]})"},
        {{"TrovaSubP", "--layer", "3", "--select-polygons", "0"}, R"({"count": 2, "ranges": [[0, 0], [2, 2]]})"},
    };
    for (const ScopeCase &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> args = {"run", mesh};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("--json");
        clitest::Outcome outcome = runCli(args);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(json::parse(outcome.out)["selection"]["polygons"], json::parse(c.polygons));
    }

    clitest::Outcome info = runCli({"info", mesh, "--layer", "3"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out.substr(0, info.out.find("polygons per type")), mesh + "\n"
                                                                             "layer 3 \"back\" only\n"
                                                                             "  points                          3\n"
                                                                             "  polygons                        2\n"
                                                                             "  edges                           3\n"
                                                                             "  layers                          2\n"
                                                                             "stored selection\n"
                                                                             "  points                          0\n"
                                                                             "  polygons                        1\n"
                                                                             "  edges                           0\n");
}

}  // namespace

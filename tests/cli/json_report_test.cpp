// The machine-readable outputs: the run report with its format version,
// input, layers and changes, info --json and list --json; and the text
// report naming its foreground layers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli_process.h"

namespace {

using clitest::runCli;
using nlohmann::json;

// Layer 0 "front": a quad and an irregular quad; layer 3 (no name): an
// irregular quad. The stored selection is the front quad.
const char *const layeredMesh = R"j({
  "layers": [{"number": 0, "name": "front"}, {"number": 3}],
  "points": [[0,0,0],[1,0,0],[1,1,0],[0,1,0],[2,0,0],[0,0,1],[1,0,1],[1,1,1]],
  "point_layers": [0,0,0,0,0,1,1,1],
  "polygons": [{"vertices": [0,1,2,3], "surface": "Steel"},
               {"vertices": [1,4,2,2], "surface": "Steel", "part": "Rim"},
               {"vertices": [5,6,7,7], "type": "PATCH", "layer": 1}],
  "selection": {"polygons": [0]}
})j";

class JsonReport : public testing::Test {
protected:
    clitest::ScratchDir dir;
    std::string mesh = dir.write("layered.json", layeredMesh);

    clitest::Outcome run(std::vector<std::string> args)
    {
        args.insert(args.begin(), "run");
        return runCli(args);
    }
};

TEST_F(JsonReport, RunReportCarriesVersionInputLayersAndChanges)
{
    clitest::Outcome outcome = run({mesh, "Sel_IrregulaPol", "--layers", "all", "--json"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    json report = json::parse(outcome.out);
    EXPECT_EQ(report["format_version"], 2);
    EXPECT_EQ(report["input"], mesh);
    EXPECT_EQ(report["layers"], json::parse(R"([{"number": 0, "name": "front"}, {"number": 3, "name": null}])"));
    EXPECT_EQ(report["other_layers"], json::array());
    EXPECT_EQ(report["selection_before"], json::parse(R"({"points": {"count": 0, "ranges": []},
        "polygons": {"count": 1, "ranges": [[0, 0]]}, "edges": {"count": 0, "pairs": []}})"));
    EXPECT_EQ(report["selection"], json::parse(R"({"points": {"count": 0, "ranges": []},
        "polygons": {"count": 2, "ranges": [[1, 2]]}, "edges": {"count": 0, "pairs": []}})"));
    EXPECT_EQ(report["changes"], json::parse(R"({
        "points": {"selected": {"count": 0, "ranges": []}, "deselected": {"count": 0, "ranges": []}},
        "polygons": {"selected": {"count": 2, "ranges": [[1, 2]]}, "deselected": {"count": 1, "ranges": [[0, 0]]}},
        "edges": {"selected": {"count": 0, "pairs": []}, "deselected": {"count": 0, "pairs": []}}})"));
    EXPECT_EQ(report["runs"][0]["messages"][0]["detail"], "2");

    // Version 1, when asked: every index listed, the rest alike.
    clitest::Outcome first = run({mesh, "Sel_IrregulaPol", "--layers", "all", "--json", "--format-version", "1"});
    ASSERT_EQ(first.status, 0) << first.err;
    json old = json::parse(first.out);
    EXPECT_EQ(old["format_version"], 1);
    EXPECT_EQ(old["selection_before"], json::parse(R"({"points": [], "polygons": [0], "edges": []})"));
    EXPECT_EQ(old["selection"], json::parse(R"({"points": [], "polygons": [1, 2], "edges": []})"));
    EXPECT_EQ(old["changes"], json::parse(R"({"points": {"selected": [], "deselected": []},
        "polygons": {"selected": [1, 2], "deselected": [0]}, "edges": {"selected": [], "deselected": []}})"));
    for (const char *key : {"format_version", "selection_before", "selection", "changes"}) {
        old.erase(key);
        report.erase(key);
    }
    EXPECT_EQ(old, report);
}

// A selection of a million polygons in a row is one range in the JSON, and
// edges come as their count and point pairs.
TEST_F(JsonReport, LongSelectionsAreCountsAndRanges)
{
    std::string points, polygons;
    for (int i = 0; i <= 1000; ++i)
        points += std::string(i ? "," : "") + "[" + std::to_string(i) + ",0,0],[" + std::to_string(i) + ",1,0]";
    for (int i = 0; i < 1000; ++i) {
        std::string a = std::to_string(2 * i), b = std::to_string(2 * i + 1), c = std::to_string(2 * i + 3),
                    d = std::to_string(2 * i + 2);
        polygons += std::string(i ? "," : "") + "{\"vertices\": [" + a + "," + d + "," + c + "," + b + "]}";
    }
    std::string strip = dir.write("strip.json", "{\"points\": [" + points + "], \"polygons\": [" + polygons + "]}");
    json report =
        json::parse(run({strip, "TrovaFace", "--select-polygons", "10", "--select-edges", "0-2,1-3", "--json"}).out);
    EXPECT_EQ(report["selection"], json::parse(R"({"points": {"count": 0, "ranges": []},
        "polygons": {"count": 1000, "ranges": [[0, 999]]}, "edges": {"count": 2, "pairs": [[0, 2], [1, 3]]}})"));
    EXPECT_EQ(report["changes"]["polygons"], json::parse(R"({"selected": {"count": 999, "ranges": [[0, 9], [11, 999]]},
        "deselected": {"count": 0, "ranges": []}})"));
}

// Every layer by default; narrowed, the text report names the foreground
// and the layer it left out, the JSON lists both.
TEST_F(JsonReport, ReportsNameTheForegroundAndTheLayersLeftOut)
{
    clitest::Outcome whole = run({mesh, "Sel_IrregulaPol"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.out.substr(0, whole.out.find('\n') + 1), mesh + ": foreground layers 0 \"front\", 3\n");
    clitest::Outcome text = run({mesh, "Sel_IrregulaPol", "--layers", "0"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out.substr(0, text.out.find('\n') + 1),
              mesh + ": foreground layer 0 \"front\" (layer 3 left out)\n");
    clitest::Outcome both = run({mesh, "Sel_IrregulaPol", "--layers", "3,0"});
    EXPECT_EQ(both.out.substr(0, both.out.find('\n') + 1), mesh + ": foreground layers 0 \"front\", 3\n");

    json report = json::parse(run({mesh, "Sel_IrregulaPol", "--layer", "3", "--json"}).out);
    EXPECT_EQ(report["layers"], json::parse(R"([{"number": 3, "name": null}])"));
    EXPECT_EQ(report["other_layers"], json::parse(R"([{"number": 0, "name": "front"}])"));
    EXPECT_EQ(report["selection"]["polygons"], json::parse(R"({"count": 2, "ranges": [[0, 0], [2, 2]]})"));
}

// A foreground without polygons is said in the text report, and in the JSON
// and on standard error; the run itself goes as any other.
TEST_F(JsonReport, ForegroundWithoutPolygonsIsWarnedAbout)
{
    std::string lines = dir.write("lines.obj", "v 0 0 0\nv 1 0 0\nl 1 2\n");
    const char *warning = "the foreground holds no polygons (2 points), so the commands had none to check";
    clitest::Outcome text = run({lines, "Sel_IrregulaPol"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out.substr(0, text.out.find("Sel_IrregulaPol")),
              lines + ": foreground layer 0\nwarning: " + warning + "\n");
    EXPECT_EQ(text.err, "");

    clitest::Outcome asJson = run({lines, "Sel_IrregulaPol", "--json"});
    EXPECT_EQ(asJson.status, 0);
    EXPECT_EQ(json::parse(asJson.out)["warnings"], json::array({warning}));
    EXPECT_EQ(asJson.err, "wextools: warning: " + lines + ": " + warning + "\n");
    EXPECT_EQ(json::parse(run({mesh, "TrovaFace", "--json"}).out)["warnings"], json::array());
}

TEST_F(JsonReport, LayerOptionsAreChecked)
{
    const std::pair<std::vector<std::string>, const char *> cases[] = {
        {{"--layers", "1"}, "wextools: --layers: the mesh has no layer 1 (its layers: 0, 3)\n"},
        {{"--layers", "0,x"}, "wextools: --layers: \"0,x\" is not \"all\" or a list of layer numbers (0,3)\n"},
        {{"--layers", "0,0"}, "wextools: --layers: \"0,0\" names layer 0 twice; name each layer once\n"},
        {{"--layers", "3,0,3"}, "wextools: --layers: \"3,0,3\" names layer 3 twice; name each layer once\n"},
        {{"--layers", "all", "--layer", "0"},
         "wextools: --layer and --layers: give one of them (--layers takes one number too)\n"},
    };
    for (const auto &[options, message] : cases) {
        std::vector<std::string> args = {mesh, "TrovaFace"};
        args.insert(args.end(), options.begin(), options.end());
        clitest::Outcome outcome = run(args);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err, message);
    }
}

// --layer and --layers mean the same to run, batch and info: the layers in
// the foreground (run's and batch's report), or those counted (info).
// Refusals on the command line alone come before any file is read; batch
// tells those that need the mesh on the file's line.
struct LayerFormCase {
    std::vector<std::string> options;
    std::vector<uint32_t> layers;  // the numbers of the layers chosen
    const char *error;             // or the refusal
    bool refusedOnTheFilesLine;    // batch: in the file's line, not on standard error
};

TEST_F(JsonReport, LayerFormsMeanTheSameOnEverySubcommand)
{
    const LayerFormCase cases[] = {
        {{"--layer", "3"}, {3}, nullptr, false},
        {{"--layers", "3"}, {3}, nullptr, false},
        {{"--layers", "3,0"}, {0, 3}, nullptr, false},
        {{"--layers", "all"}, {0, 3}, nullptr, false},
        {{"--layer", "all"}, {}, "--layer: \"all\" is not a layer number (--layers takes all, or a list: 0,3)", false},
        {{"--layer", "0,3"}, {}, "--layer: \"0,3\" is not a layer number (--layers takes all, or a list: 0,3)", false},
        {{"--layer", "70000"}, {}, "--layer: \"70000\" is out of range (0 to 65535)", false},
        {{"--layers", "0,x"}, {}, "--layers: \"0,x\" is not \"all\" or a list of layer numbers (0,3)", false},
        {{"--layers", "3,0,3"}, {}, "--layers: \"3,0,3\" names layer 3 twice; name each layer once", false},
        {{"--layers", "all", "--layer", "0"},
         {},
         "--layer and --layers: give one of them (--layers takes one number too)",
         false},
        {{"--layer", "1"}, {}, "--layer: the mesh has no layer 1 (its layers: 0, 3)", true},
        {{"--layers", "0,1"}, {}, "--layers: the mesh has no layer 1 (its layers: 0, 3)", true},
    };
    for (const LayerFormCase &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        auto with = [&](std::vector<std::string> args) {
            args.insert(args.end(), c.options.begin(), c.options.end());
            return runCli(args);
        };
        clitest::Outcome ran = with({"run", mesh, "Sel_IrregulaPol", "--json"});
        clitest::Outcome batch = with({"batch", "Sel_IrregulaPol", mesh});
        clitest::Outcome info = with({"info", mesh, "--json"});
        if (c.error) {
            const std::string line = std::string("wextools: ") + c.error + "\n";
            EXPECT_EQ(ran.status, 2);
            EXPECT_EQ(ran.err, line);
            EXPECT_EQ(info.status, 2);
            EXPECT_EQ(info.err, line);
            EXPECT_EQ(batch.status, 2);
            if (c.refusedOnTheFilesLine) {
                EXPECT_EQ(json::parse(batch.out)["error"], c.error);
            } else {
                EXPECT_EQ(batch.err, line);
                EXPECT_EQ(batch.out, "");
            }
            continue;
        }
        ASSERT_EQ(ran.status, 0) << ran.err;
        ASSERT_EQ(info.status, 0) << info.err;
        const json report = json::parse(ran.out), line = json::parse(batch.out), counts = json::parse(info.out);
        std::vector<uint32_t> inFront, inBatch, counted;
        for (const json &layer : report["layers"]) inFront.push_back(layer["number"]);
        for (const json &layer : line["layers"]) inBatch.push_back(layer["number"]);
        for (const json &layer : counts["layers"])
            if (layer["counted"]) counted.push_back(layer["number"]);
        EXPECT_EQ(inFront, c.layers);
        EXPECT_EQ(inBatch, c.layers);
        EXPECT_EQ(counted, c.layers);
    }
}

TEST_F(JsonReport, InfoAsJson)
{
    clitest::Outcome outcome = runCli({"info", mesh, "--json"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    json info = json::parse(outcome.out);
    EXPECT_EQ(info, json::parse(R"({
      "format_version": 1, "input": ")" +
                                mesh + R"(",
      "layers": [{"number": 0, "name": "front", "points": 5, "polygons": 2, "counted": true},
                 {"number": 3, "name": null, "points": 3, "polygons": 1, "counted": true}],
      "points": 8, "polygons": 3, "edges": 9,
      "stored_selection": {"points": 0, "polygons": 1, "edges": 0},
      "polygons_per_type": [{"type": "FACE", "polygons": 2}, {"type": "PATCH", "polygons": 1}],
      "polygons_per_surface": [{"name": "Steel", "polygons": 2}, {"name": null, "polygons": 1}],
      "polygons_per_part": [{"name": "Rim", "polygons": 1}, {"name": null, "polygons": 2}],
      "polygons_per_color": [{"name": null, "polygons": 3}],
      "repeating_a_vertex": {"any_size": 2, "more_than_3_vertices": 2},
      "statements_read_past": []})"));

    json layer = json::parse(runCli({"info", mesh, "--layers", "3", "--json"}).out);
    EXPECT_EQ(layer["polygons"], 1);
    EXPECT_EQ(layer["layers"][0]["counted"], false);
    EXPECT_EQ(layer["stored_selection"]["polygons"], 0);
}

// The statements an OBJ file holds beside its mesh are counted, so that a
// file of lines or curves does not read as an empty one.
TEST_F(JsonReport, InfoCountsTheStatementsReadPast)
{
    std::string lines = dir.write("lines.obj", "v 0 0 0\nv 1 0 0\nl 1 2\ncurv 0 1 1 2\nl 2 1\n");
    clitest::Outcome text = runCli({"info", lines});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out.substr(text.out.find("statements read past")), "statements read past (nothing kept from them)\n"
                                                                      "  \"l\"                             2\n"
                                                                      "  \"curv\"                          1\n");
    json info = json::parse(runCli({"info", lines, "--json"}).out);
    EXPECT_EQ(info["statements_read_past"],
              json::parse(R"([{"statement": "l", "count": 2}, {"statement": "curv", "count": 1}])"));
    EXPECT_EQ(json::parse(runCli({"info", mesh, "--json"}).out)["statements_read_past"], json::array());
}

TEST(ListJson, CommandsWithTheirTags)
{
    clitest::Outcome outcome = runCli({"list", "--json"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    json listing = json::parse(outcome.out);
    EXPECT_EQ(listing["format_version"], 1);
    EXPECT_EQ(listing["sync_value"], 0x04121994);
    EXPECT_EQ(listing["version"], 3);
    EXPECT_EQ(listing["machine_type"], 0x300);
    std::vector<std::string> names;
    for (const json &command : listing["commands"]) names.push_back(command["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"TrovaSurf", "TrovaPart", "TrovaColor", "TrovaFace", "TrovaSubP",
                                               "Sel_IrregulaPol", "RandomDeSel", "DeSelectsAll", "DeSelectsCur"}));
    EXPECT_EQ(listing["commands"][3]["tags"], json::parse(R"([{"text": "pol", "code": 327680, "meaning": "selection"},
        {"text": "Wextools", "code": 131072, "meaning": "group"}])"));
    EXPECT_EQ(listing["commands"][8]["class"], "CommandSequence");
}

}  // namespace

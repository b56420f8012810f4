// Every command run on the sample meshes of examples/, checked through the
// JSON report: what the host was asked and what ended up selected (the
// report's other members are checked by the run tests).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli_process.h"

namespace {

using nlohmann::json;

struct SampleCase {
    std::vector<std::string> args;  // after "run"; the sample path is relative to the source folder
    const char *report;             // members of the JSON report: its runs and the selection after
};

void PrintTo(const SampleCase &c, std::ostream *out) { *out << testing::PrintToString(c.args); }

const SampleCase sampleCases[] = {
    // Faces on the left, a face triangle on top; the host's object format
    // keeps no selection.
    {{"examples/faces_patches.lwo", "TrovaFace"},
     R"j({"runs": [{"command": "TrovaFace", "result": 0,
                    "host_commands": [{"name": "SEL_POLYGON", "args": ["SET", "FACE"]}],
                    "messages": [], "dialog": null}],
          "selection": {"points": [], "polygons": [0, 1, 4, 5, 8], "edges": []}})j"},
    {{"examples/faces_patches.json", "TrovaSubP"},
     R"j({"runs": [{"command": "TrovaSubP", "result": 0,
                    "host_commands": [{"name": "SEL_POLYGON", "args": ["SET", "PATCH"]}],
                    "messages": [], "dialog": null}],
          "selection": {"points": [], "polygons": [2, 3, 6, 7], "edges": []}})j"},
    // Selected: glass (6) and brick (8).
    {{"examples/surfaces_parts.json", "TrovaSurf"},
     R"j({"runs": [{"command": "TrovaSurf", "result": 0,
                    "host_commands": [{"name": "SEL_POLYGON", "args": ["SET", "SURFACE", "Brick"]},
                                      {"name": "SEL_POLYGON", "args": ["SET", "SURFACE", "Glass"]}],
                    "messages": [], "dialog": null}],
          "selection": {"points": [], "polygons": [0, 1, 2, 4, 5, 6, 8, 9, 10], "edges": []}})j"},
    // Selected: part "middle" (6) and no part (8).
    {{"examples/surfaces_parts.json", "TrovaPart"},
     R"j({"runs": [{"command": "TrovaPart", "result": 0,
                    "host_commands": [{"name": "SEL_POLYGON", "args": ["SET", "PART", "middle"]},
                                      {"name": "SEL_POLYGON", "args": ["SET", "PART", null]}],
                    "messages": [], "dialog": null}],
          "selection": {"points": [], "polygons": [4, 5, 6, 7, 8, 9, 10, 11], "edges": []}})j"},
    // Selected: red (0) and uncoloured (6).
    {{"examples/sketch_colors.json", "TrovaColor"},
     R"j({"runs": [{"command": "TrovaColor", "result": 0, "host_commands": [], "messages": [], "dialog": null}],
          "selection": {"points": [], "polygons": [0, 1, 3, 6, 8, 9], "edges": []}})j"},
    {{"examples/irregular.json", "Sel_IrregulaPol"},
     R"j({"runs": [{"command": "Sel_IrregulaPol", "result": 0,
                    "host_commands": [{"name": "SEL_POLYGON", "args": ["CLEAR"]}],
                    "messages": [{"kind": "info", "text": "Found Irregular Pols", "detail": "2"}], "dialog": null}],
          "selection": {"points": [], "polygons": [6, 7], "edges": []}})j"},
    // 8 of 24 selected, shrunk to 3: the draws mark pool entries 2, 6, 0, 3
    // and 4 (polygons 2, 14, 0, 7, 8), rejecting three repeats.
    {{"examples/grid_selection.json", "RandomDeSel", "--answer", "3"},
     R"j({"runs": [{"command": "RandomDeSel", "result": 0, "host_commands": [], "messages": [],
                    "dialog": {"title": "Random Polygon", "label": "(Max:       24)", "maximum": 24, "initial": 8, "answered": 3,
                               "accepted": true}}],
          "selection": {"points": [0, 3, 9, 17, 24, 34], "polygons": [1, 13, 20],
                        "edges": [[0, 1], [1, 2], [8, 15], [16, 23]]}})j"},
    {{"examples/grid_selection.json", "DeSelectsAll", "--mode", "points"},
     R"j({"runs": [{"command": "DeSelectsAll", "result": 0,
                    "host_commands": [{"name": "SEL_EDGE", "args": ["CLEAR"]}, {"name": "SEL_POLYGON", "args": ["CLEAR"]},
                                      {"name": "SEL_POINT", "args": ["CLEAR"]}],
                    "messages": [], "dialog": null}],
          "selection": {"points": [], "polygons": [], "edges": []}})j"},
    {{"examples/grid_selection.json", "DeSelectsCur", "--mode", "points"},
     R"j({"runs": [{"command": "DeSelectsCur", "result": 0,
                    "host_commands": [{"name": "SEL_POINT", "args": ["CLEAR"]}],
                    "messages": [], "dialog": null}],
          "selection": {"points": [], "polygons": [0, 1, 2, 7, 8, 13, 14, 20],
                        "edges": [[0, 1], [1, 2], [8, 15], [16, 23]]}})j"},
};

class SampleRun : public testing::TestWithParam<SampleCase> {};

TEST_P(SampleRun, ReportIsWhatTheCommandDoesOnTheSample)
{
    std::vector<std::string> args = {"run"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    // The layout that lists every index, still given when asked, as the
    // cases list them.
    args.insert(args.end(), {"--json", "--format-version", "1"});
    clitest::Outcome outcome = clitest::runCli(args, WEXTOOLS_SOURCE_DIR);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    json report = json::parse(outcome.out), expected = json::parse(GetParam().report);
    for (const auto &[key, value] : expected.items()) EXPECT_EQ(report[key], value) << key;
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleRun, testing::ValuesIn(sampleCases),
                         [](const testing::TestParamInfo<SampleCase> &param) { return param.param.args[1]; });

}  // namespace

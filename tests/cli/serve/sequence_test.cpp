// A seeded sequence of selections, commands, dialog answers and undo/redo
// steps through wextools serve's API gives at every step the selection
// wextools run --json gives for the same commands and selections, the
// command's record as run reports it, and downloads what run --save writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>

#include "server_process.h"
#include "tests/cli/cli_process.h"

namespace {

using servetest::Json;
using servetest::Reply;
using servetest::ServerProcess;

struct Selection {
    std::vector<uint32_t> points, polygons;
    std::vector<std::pair<uint32_t, uint32_t>> edges;
    friend bool operator==(const Selection &, const Selection &) = default;
};

void PrintTo(const Selection &s, std::ostream *out)
{
    *out << "points " << testing::PrintToString(s.points) << " polygons " << testing::PrintToString(s.polygons)
         << " edges " << testing::PrintToString(s.edges);
}

std::vector<std::pair<uint32_t, uint32_t>> pairs(const Json &edges)
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const Json &edge : edges) out.emplace_back(edge[0].get<uint32_t>(), edge[1].get<uint32_t>());
    return out;
}

// The state record's selection (ranges) and the run report's (lists).
Selection fromState(const Json &selection)
{
    return {servetest::expandRanges(selection["points"]), servetest::expandRanges(selection["polygons"]),
            pairs(selection["edges"])};
}

Selection fromReport(const Json &selection)
{
    return {selection["points"].get<std::vector<uint32_t>>(), selection["polygons"].get<std::vector<uint32_t>>(),
            pairs(selection["edges"])};
}

std::string indexText(const std::vector<uint32_t> &indices)
{
    std::string text;
    for (uint32_t i : indices) {
        if (!text.empty()) text += ',';
        text += std::to_string(i);
    }
    return text;
}

std::string edgeText(const std::vector<std::pair<uint32_t, uint32_t>> &edges)
{
    std::string text;
    for (auto [a, b] : edges) {
        if (!text.empty()) text += ',';
        text += std::to_string(a);
        text += '-';
        text += std::to_string(b);
    }
    return text;
}

// Indices as a request may give them: runs of neighbours as [first, last].
Json requestList(const std::vector<uint32_t> &indices, bool asRanges)
{
    Json list = Json::array();
    for (size_t i = 0; i < indices.size();) {
        size_t j = i;
        while (asRanges && j + 1 < indices.size() && indices[j + 1] == indices[j] + 1) ++j;
        list.push_back(j > i ? Json::array({indices[i], indices[j]}) : Json(indices[i]));
        i = j + 1;
    }
    return list;
}

template <typename T>
std::vector<T> applied(const std::vector<T> &selected, const std::string &op, std::vector<T> given)
{
    std::sort(given.begin(), given.end());
    given.erase(std::unique(given.begin(), given.end()), given.end());
    if (op == "set") return given;
    std::vector<T> out;
    if (op == "add")
        std::set_union(selected.begin(), selected.end(), given.begin(), given.end(), std::back_inserter(out));
    else
        std::set_difference(selected.begin(), selected.end(), given.begin(), given.end(), std::back_inserter(out));
    return out;
}

struct Scenario {
    const char *name;
    const char *file;
    uint32_t seed;
    const char *mode;
    std::vector<uint32_t> layers;  // numbers; empty: the first layer
};

const Scenario scenarios[] = {
    {"GridPolygons", "grid_selection.json", 11, "polygons", {}},
    {"GridPoints", "grid_selection.json", 12, "points", {}},
    {"GridEdges", "grid_selection.lwo", 13, "edges", {}},
    {"SurfacesInVolumeMode", "surfaces_parts.json", 14, "volume", {}},
    {"BothLayers", "layers.lwo", 15, "polygons", {0, 1}},
    {"SecondLayer", "layers.json", 16, "points", {1}},
    {"Irregular", "irregular.json", 17, "polygons", {}},
    {"Colors", "sketch_colors.json", 18, "polygons", {}},
};

class Sequence : public testing::TestWithParam<Scenario> {
protected:
    std::mt19937 random;
    uint32_t below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(random() % n); }

    // Some of the given elements, by chance.
    template <typename T>
    std::vector<T> some(const std::vector<T> &all)
    {
        std::vector<T> picked;
        uint32_t share = 1 + below(4);
        for (const T &item : all)
            if (below(8) < share) picked.push_back(item);
        return picked;
    }
};

TEST_P(Sequence, EveryStepIsWhatRunGives)
{
    const Scenario &scenario = GetParam();
    random.seed(scenario.seed);
    const std::string file = std::string(WEXTOOLS_SOURCE_DIR) + "/examples/" + scenario.file;
    ServerProcess server({file});
    clitest::ScratchDir scratch;

    ASSERT_EQ(server.postJson("/api/mode", {{"mode", scenario.mode}}).status, 200);
    std::string layerText;
    if (!scenario.layers.empty()) {
        ASSERT_EQ(server.postJson("/api/layers", {{"foreground", scenario.layers}}).status, 200);
        layerText = indexText(scenario.layers);
    }
    Json meta = server.get("/api/meta").json();
    std::vector<uint32_t> allPoints(meta["points"].get<uint32_t>()), allPolygons(meta["polygons"].get<uint32_t>());
    for (uint32_t i = 0; i < allPoints.size(); ++i) allPoints[i] = i;
    for (uint32_t i = 0; i < allPolygons.size(); ++i) allPolygons[i] = i;
    std::string geometry = server.get("/api/geometry").body;
    std::vector<uint32_t> words(geometry.size() / 4);
    std::memcpy(words.data(), geometry.data(), geometry.size());
    size_t edgesAt = 4 + 3 * size_t(words[1]) + words[2] + 1 + words[3] + words[1] + words[2];
    std::vector<std::pair<uint32_t, uint32_t>> allEdges;
    for (uint32_t e = 0; e < words[edgesAt]; ++e)
        allEdges.emplace_back(words[edgesAt + 1 + 2 * e], words[edgesAt + 2 + 2 * e]);

    // The history as the page should see it: a step for every change.
    std::vector<Selection> history = {fromState(server.get("/api/state").json()["selection"])};
    size_t step = 0;
    auto changedTo = [&](const Selection &now) {
        if (now == history[step]) return;
        history.resize(step + 1);
        history.push_back(now);
        ++step;
    };

    // Selections made through the API.
    for (int i = 0; i < 4; ++i) {
        static const char *const ops[] = {"set", "add", "remove"};
        std::string op = ops[below(3)];
        Json request{{"op", op}};
        Selection expected = history[step];
        uint32_t kinds = 1 + below(7);
        if (kinds & 1) {
            std::vector<uint32_t> points = some(allPoints);
            request["points"] = requestList(points, below(2));
            expected.points = applied(expected.points, op, points);
        }
        if (kinds & 2) {
            std::vector<uint32_t> polygons = some(allPolygons);
            request["polygons"] = requestList(polygons, below(2));
            expected.polygons = applied(expected.polygons, op, polygons);
        }
        if (kinds & 4) {
            std::vector<std::pair<uint32_t, uint32_t>> edges = some(allEdges);
            Json list = Json::array();
            for (auto [a, b] : edges) list.push_back(below(2) ? Json::array({a, b}) : Json::array({b, a}));
            request["edges"] = list;
            expected.edges = applied(expected.edges, op, edges);
        }
        SCOPED_TRACE(request.dump());
        Reply reply = server.postJson("/api/select", request);
        ASSERT_EQ(reply.status, 200) << reply.body;
        EXPECT_EQ(fromState(reply.json()["selection"]), expected);
        EXPECT_TRUE(reply.json()["before"].is_null());
        changedTo(expected);
    }

    // The commands, as one run of wextools from the selection they start from.
    const Selection start = history[step];
    std::vector<std::string> reference = {"run", file};
    std::vector<std::string> options = {"--mode", scenario.mode, "--select-points", indexText(start.points),
                                        "--select-polygons", indexText(start.polygons), "--select-edges",
                                        edgeText(start.edges), "--json",
                                        // the layout that lists every index, as the state does
                                        "--format-version", "1"};
    if (!layerText.empty()) options.insert(options.end(), {"--layers", layerText});
    std::vector<std::string> dialogs;
    Selection previous = start;
    std::vector<std::string> commands = meta["commands"].get<std::vector<std::string>>();
    for (int k = 0; k < 7; ++k) {
        std::string command = below(5) < 2 ? std::string("RandomDeSel") : commands[below(uint32_t(commands.size()))];
        SCOPED_TRACE(command + " as command " + std::to_string(k));
        reference.push_back(command);
        Reply reply = server.postJson("/api/run", {{"command", command}});
        while (reply.status == 200 && reply.json()["status"] == "dialog") {
            Json dialog = reply.json()["dialog"];
            int32_t total = std::stoi(dialog["controls"][1]["label"].get<std::string>().substr(5));
            int32_t value = int32_t(below(uint32_t(total) + 5)) - 2;
            Json id = dialog["id"];
            switch (below(5)) {
            case 0:
                reply = server.postJson("/api/dialog", {{"id", id}, {"answer", "ok"}, {"values", {{"0", value}}}});
                dialogs.push_back("type:" + std::to_string(value) + ",accept");
                break;
            case 1:
                reply = server.postJson("/api/dialog",
                                        {{"id", id}, {"answer", "key"}, {"key", 13}, {"values", {{"0", value}}}});
                dialogs.push_back("type:" + std::to_string(value) + ",key:13");
                break;
            case 2: {
                Reply typed =
                    server.postJson("/api/dialog", {{"id", id}, {"answer", "type"}, {"values", {{"0", value}}}});
                ASSERT_EQ(typed.json()["status"], "dialog") << typed.body;
                reply = server.postJson("/api/dialog", {{"id", typed.json()["dialog"]["id"]}, {"answer", "ok"}});
                dialogs.push_back("type:" + std::to_string(value) + ",accept");
                break;
            }
            case 3:
                reply = server.postJson("/api/dialog", {{"id", id}, {"answer", "cancel"}});
                dialogs.push_back("cancel");
                break;
            default:
                reply = server.postJson("/api/dialog", {{"id", id}, {"answer", "ok"}});
                dialogs.push_back("accept");
                break;
            }
        }
        ASSERT_EQ(reply.status, 200) << reply.body;
        std::vector<std::string> args = reference;
        args.insert(args.end(), options.begin(), options.end());
        for (const std::string &script : dialogs) args.insert(args.end(), {"--dialog", script});
        clitest::Outcome run = clitest::runCli(args);
        ASSERT_EQ(run.status, 0) << run.err;
        Json report = Json::parse(run.out);

        Json state = reply.json()["state"];
        Selection now = fromState(state["selection"]);
        EXPECT_EQ(now, fromReport(report["selection"]));
        Json result = reply.json()["result"];
        EXPECT_EQ(result["breaches"], Json::array());
        result.erase("breaches");
        EXPECT_EQ(result, report["runs"][k]);
        EXPECT_EQ(fromState(state["before"]), previous);
        changedTo(now);
        previous = now;
        EXPECT_EQ(state["step"], step);
        EXPECT_EQ(state["steps"], history.size());

        // Back a few steps and forward again: each the selection it was.
        uint32_t back = below(uint32_t(std::min<size_t>(step, 3)) + 1);
        for (uint32_t b = 1; b <= back; ++b) {
            Reply undone = server.post("/api/undo", "");
            ASSERT_EQ(undone.status, 200) << undone.body;
            EXPECT_EQ(fromState(undone.json()["selection"]), history[step - b]);
        }
        for (uint32_t b = back; b >= 1; --b) {
            Reply redone = server.post("/api/redo", "");
            ASSERT_EQ(redone.status, 200) << redone.body;
            EXPECT_EQ(fromState(redone.json()["selection"]), history[step - b + 1]);
        }
    }
    EXPECT_EQ(server.post("/api/redo", "").status, 409);

    // The download is what --save writes after the same run.
    for (const char *format : {"lwo", "json"}) {
        SCOPED_TRACE(format);
        std::string saved = scratch.path(std::string("saved.") + format);
        std::vector<std::string> args = reference;
        args.insert(args.end(), options.begin(), options.end());
        for (const std::string &script : dialogs) args.insert(args.end(), {"--dialog", script});
        args.insert(args.end(), {"--save", saved});
        ASSERT_EQ(clitest::runCli(args).status, 0);
        Reply download = server.get(std::string("/api/download?format=") + format);
        ASSERT_EQ(download.status, 200);
        EXPECT_EQ(download.headers["content-disposition"], "attachment; filename=\"" +
                                                               std::filesystem::path(scenario.file).stem().string() +
                                                               "." + format + "\"");
        EXPECT_TRUE(download.body == clitest::readFile(saved)) << "the download differs from --save";
    }
}

INSTANTIATE_TEST_SUITE_P(Seeded, Sequence, testing::ValuesIn(scenarios),
                         [](const testing::TestParamInfo<Scenario> &param) { return std::string(param.param.name); });

}  // namespace

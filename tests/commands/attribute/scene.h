// Small scenes for the attribute commands: a mesh of separate triangles,
// each with its tags and selection, for the simulated host to run the
// module on (tests/support/sim_support.h loads and runs it).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/sim.h"
#include "tests/support/sim_support.h"

namespace scene {

using Text = std::optional<std::string>;  // a tag's text, nullopt when absent

// One triangle of a scene.
struct Polygon {
    Text surface;
    Text part;
    Text color;
    bool selected = false;
};

inline Polygon surface(Text name, bool selected = false)
{
    return {std::move(name), std::nullopt, std::nullopt, selected};
}
inline Polygon part(Text name, bool selected = false) { return {"Default", std::move(name), std::nullopt, selected}; }
inline Polygon color(Text name, bool selected = false) { return {"Default", std::nullopt, std::move(name), selected}; }

inline sim::Mesh meshOf(const std::vector<Polygon> &polygons)
{
    sim::Mesh mesh;
    float x = 0.0f;
    for (const Polygon &p : polygons) {
        uint32_t a = mesh.addPoint(x, 0.0f, 0.0f);
        uint32_t b = mesh.addPoint(x + 1.0f, 0.0f, 0.0f);
        uint32_t c = mesh.addPoint(x, 1.0f, 0.0f);
        sim::PolygonSpec spec;
        spec.vertices = {a, b, c};
        spec.surface = p.surface;
        spec.part = p.part;
        spec.color = p.color;
        spec.selected = p.selected;
        mesh.addPolygon(std::move(spec));
        x += 2.0f;
    }
    return mesh;
}

inline std::unique_ptr<sim::Host> hostOf(const std::vector<Polygon> &polygons, int32_t build)
{
    auto host = std::make_unique<sim::Host>(meshOf(polygons));
    host->setProductWord(sim::Host::productWord(build, 9));
    return host;
}

// The name argument of every "SEL_POLYGON" "SET" testWord command issued,
// in order; any other command fails the test.
inline std::vector<Text> nameSelections(const sim::Host &host, const std::string &testWord)
{
    std::vector<Text> names;
    for (const sim::JournalEntry &entry : host.journal()) {
        EXPECT_EQ(entry.name, "SEL_POLYGON");
        EXPECT_EQ(entry.args.size(), 3u);
        if (entry.args.size() != 3u) continue;
        EXPECT_EQ(entry.args[0], Text("SET"));
        EXPECT_EQ(entry.args[1], Text(testWord));
        names.push_back(entry.args[2]);
    }
    return names;
}

inline std::string fastScan(int selectedOnly)
{
    return "fastScanPolygons(selected=" + std::to_string(selectedOnly) + ")";
}

}  // namespace scene

// Shared pieces of the selection-tool tests: loading the module, small
// meshes, running a command with the host's checks, and reading the records.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sim.h"

namespace tools_test {

inline std::unique_ptr<sim::Module> loadModule(const char *path = WEXTOOLS_MODULE_PATH)
{
    std::string error;
    std::unique_ptr<sim::Module> module = sim::Module::load(path, error);
    EXPECT_NE(module, nullptr) << error;
    return module;
}

// Runs a command and checks that the host saw no breach of its rules.
inline int32_t runCommand(const sim::Module &module, std::string_view name, sim::Host &host)
{
    std::optional<int32_t> result = module.run(name, host);
    EXPECT_TRUE(result.has_value()) << name;
    std::string breaches;
    for (const std::string &breach : host.breaches()) breaches += breach + "\n";
    EXPECT_TRUE(host.breaches().empty()) << breaches;
    return result.value_or(-1);
}

// count points in a row; the listed ones selected.
inline sim::Mesh pointMesh(uint32_t count, const std::vector<uint32_t> &selected = {})
{
    sim::Mesh mesh;
    for (uint32_t i = 0; i < count; ++i)
        mesh.addPoint(static_cast<float>(i), 0.0f, 0.0f,
                      std::find(selected.begin(), selected.end(), i) != selected.end());
    return mesh;
}

// Polygons over points 0..n-1, n being one more than the largest index named.
inline sim::Mesh polygonMesh(const std::vector<std::vector<uint32_t>> &polygons,
                             const std::vector<uint32_t> &selected = {})
{
    uint32_t points = 0;
    for (const auto &polygon : polygons)
        for (uint32_t vertex : polygon) points = std::max(points, vertex + 1);
    sim::Mesh mesh = pointMesh(points);
    for (uint32_t i = 0; i < polygons.size(); ++i) {
        sim::PolygonSpec spec;
        spec.vertices = polygons[i];
        spec.selected = std::find(selected.begin(), selected.end(), i) != selected.end();
        mesh.addPolygon(spec);
    }
    return mesh;
}

// The trace entries that begin with one of the prefixes, in order.
inline std::vector<std::string> traceOf(const sim::Host &host, const std::vector<std::string_view> &prefixes)
{
    std::vector<std::string> kept;
    for (const std::string &entry : host.trace())
        for (std::string_view prefix : prefixes)
            if (std::string_view(entry).substr(0, prefix.size()) == prefix) {
                kept.push_back(entry);
                break;
            }
    return kept;
}

inline std::vector<std::string> journalNames(const sim::Host &host)
{
    std::vector<std::string> names;
    for (const sim::JournalEntry &entry : host.journal()) names.push_back(entry.name);
    return names;
}

using Script = sim::DialogScript;
using Step = sim::DialogStep;
inline Step type(int32_t value) { return {Step::Action::Type, value}; }
inline Step typeSilently(int32_t value) { return {Step::Action::TypeSilently, value}; }
inline Step key(int32_t code) { return {Step::Action::Key, code}; }
inline Step accept() { return {Step::Action::Accept, 0}; }
inline Step cancel() { return {Step::Action::Cancel, 0}; }

}  // namespace tools_test

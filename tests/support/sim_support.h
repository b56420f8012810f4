// Shared fixtures for tests that run the module on the simulated host: the
// module files loaded once per test program, a builder for small meshes, and
// the check that a run broke none of the host's rules.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sim.h"

namespace support {

// The built module file, loaded once; a load failure fails the test.
const sim::Module &wextools();
// Its twin built on the fault-injecting allocator (tests/support/fault_allocator.h).
const sim::Module &wextoolsFaultTwin();
// A module file loaded anew, its random generator at its seeds; null (and a
// failure) when it cannot be loaded. Unloaded when the pointer goes.
std::unique_ptr<sim::Module> loadModule(const char *path = WEXTOOLS_MODULE_PATH);

// Small meshes: polygons name their points by index, and the points they
// name are made as needed (at x = index, y = z = 0, layer of the polygon).
//   sim::Mesh mesh = support::MeshBuilder()
//       .polygon({.vertices = {0, 1, 2}, .surface = "A", .selected = true})
//       .polygon({.vertices = {0, 2, 3}, .type = sim::PolygonType::Patch})
//       .build();
class MeshBuilder {
public:
    MeshBuilder &points(uint32_t count, bool selected = false, uint32_t layer = 0);
    MeshBuilder &polygon(sim::PolygonSpec spec);
    MeshBuilder &foreground(std::vector<uint32_t> layers);
    sim::Mesh build();

private:
    sim::Mesh mesh_;
};

// The breaches, and what the host does not serve, as one readable text,
// empty when there are none.
std::string describeBreaches(const sim::Host &host);

// Expects that the host recorded no breach, and was asked for nothing it does not serve.
#define EXPECT_NO_BREACHES(host)                                                                                       \
    EXPECT_TRUE((host).breaches().empty() && (host).notServed().empty()) << support::describeBreaches(host)

// Runs a command of the module and expects it to exist and to break no rule.
// Returns its result, or -1 when the module has no such command.
int32_t runClean(const sim::Module &module, std::string_view command, sim::Host &host);
int32_t runClean(std::string_view command, sim::Host &host);  // the built module

// Indices of the selected elements of a kind, ascending.
std::vector<uint32_t> selectedOf(const sim::Host &host, sim::Kind kind);

// count points in a row; the listed ones selected.
sim::Mesh pointRow(uint32_t count, const std::vector<uint32_t> &selected = {});
// Polygons over points 0..n-1 in a row, n being one more than the largest
// index named; the listed polygons selected.
sim::Mesh polygonMesh(const std::vector<std::vector<uint32_t>> &polygons, const std::vector<uint32_t> &selected = {});

// Reading the host's records.
size_t traceCount(const sim::Host &host, std::string_view call);  // entries equal to call
// The trace entries that begin with one of the prefixes, in order.
std::vector<std::string> traceOf(const sim::Host &host, const std::vector<std::string_view> &prefixes);
std::vector<std::string> journalNames(const sim::Host &host);  // the host commands executed, by name

// Where the target-count dialog's corner stands on the desktops a system
// gives (by the size of the desktop's client area), for the tests that
// cannot choose the desktop; nullopt for a size not listed.
struct PanelCorner {
    int32_t x, y;
};
std::optional<PanelCorner> panelCornerOn(int32_t width, int32_t height);

// The scripted user at a dialog.
using Script = sim::DialogScript;
using Step = sim::DialogStep;
inline Step type(int32_t value) { return {Step::Action::Type, value}; }
inline Step typeSilently(int32_t value) { return {Step::Action::TypeSilently, value}; }
inline Step key(int32_t code) { return {Step::Action::Key, code}; }
inline Step accept() { return {Step::Action::Accept, 0}; }
inline Step cancel() { return {Step::Action::Cancel, 0}; }

}  // namespace support

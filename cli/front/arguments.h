// The small languages of the command line: index lists, edge lists, layer
// numbers and the dialog scripts of the scripted user.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/failures.h"
#include "cli/running/layers.h"
#include "cli/running/list_limits.h"
#include "cli/running/mesh_bridge.h"
#include "cli/running/shard.h"
#include "meshio/mesh.h"
#include "sim/sim.h"

namespace cli {

// "0,4,10-19": indices and inclusive ranges, in any order; "" is none.
// Checks the syntax only, so that a range as long as it likes costs nothing
// until the mesh is there to bound it. Throws UsageError naming option.
IndexList parseIndexList(std::string_view text, std::string_view option);

// "0-1,4-7": edges by their two point indices; "" is none. Each pair comes
// back with the smaller index first, ascending, each once.
std::vector<std::pair<uint32_t, uint32_t>> parseEdgeList(std::string_view text, std::string_view option);

// --layers TEXT: "all", or layer numbers separated by commas ("0,3"), each
// once. --layer TEXT: one layer number. Throws UsageError naming the option.
LayerChoice parseLayers(std::string_view text);
LayerChoice parseLayer(std::string_view text);

// A dialog script: steps separated by commas.
//   type:N    type N into the number field; its event follows
//   silent:N  type N with no event
//   key:K     press a key: a code (13), a name (enter, tab, escape) or one character (d)
//   accept    press OK
//   cancel    press Cancel
// e.g. "type:5,key:13" or "silent:7,accept".
sim::DialogScript parseDialogScript(std::string_view text, std::string_view option);

// A number written in decimal ("010" is ten; "0x10" is no number), within
// [low, high]; throws UsageError naming option.
int64_t parseInteger(std::string_view text, std::string_view option, int64_t low, int64_t high);

// --shard K/N: the K-th of N shares, K from 1 to N, N at most maxShards.
Shard parseShard(std::string_view text);

// "points=200000000" or "input=64G": one of the readers' limits (input,
// points, polygons, vertices, names, name-bytes, layers), or when lists is
// given one of theirs (list-bytes, list-names), set to a whole number, K, M,
// G or T multiplying it by 1024 once to four times. Throws UsageError
// naming option.
void parseLimit(std::string_view text, std::string_view option, meshio::Limits &limits, ListLimits *lists = nullptr);

}  // namespace cli

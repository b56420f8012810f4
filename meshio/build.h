// What the readers share while they build a mesh: the index of tag texts,
// each kept once in Mesh::names and found again by hashing, and the texts
// of the limits.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/string_map.h"
#include "meshio/mesh.h"

namespace meshio::detail {

// Called with the limit a new text would go past and what it says; throws.
using LimitFailure = std::function<void(Limits::Kind, const std::string &)>;

// "more than 134217728 points, the limit on points"
std::string pastLimit(const Limits &limits, Limits::Kind kind);

// The tag texts, within the limits on names and their bytes.
class NameIndex {
public:
    NameIndex(Mesh &mesh, const Limits &limits, LimitFailure fail);
    // The index of text in the mesh's names, added when new.
    NameId operator()(std::string_view text);

private:
    Mesh &mesh_;
    const Limits &limits_;
    LimitFailure fail_;
    uint64_t bytes_ = 0;
    base::StringMap<NameId> ids_;
};

}  // namespace meshio::detail

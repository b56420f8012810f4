// What the readers share while they build a mesh: the index of tag texts,
// each kept once in Mesh::names and found again by hashing, the texts of the
// limits, and room made in the mesh's arrays ahead of what is read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/string_map.h"
#include "meshio/mesh.h"

namespace meshio::detail {

// Called with the limit a new text would go past and what it says; throws.
using LimitFailure = std::function<void(Limits::Kind, const std::string &)>;

// "more than 134217728 points, the limit on points"
std::string pastLimit(const Limits &limits, Limits::Kind kind);

// Room for more elements, growing by at least half again so that many
// small requests do not copy the array each time.
template <typename T>
void reserveMore(std::vector<T> &values, uint64_t more)
{
    const size_t needed = values.size() + static_cast<size_t>(more);
    if (needed > values.capacity()) values.reserve(std::max(needed, values.capacity() + values.capacity() / 2));
}

// How many more elements the rest of an input holds, bytesLeft, at the
// rate of the read ones, which took bytesRead (and an eighth more, as some
// take fewer bytes), within what the limit leaves room for: enough that
// a text reader grows its arrays about once instead of doubling them.
inline uint64_t expectedMore(uint64_t read, uint64_t bytesRead, uint64_t bytesLeft, uint64_t room)
{
    if (read == 0 || bytesRead == 0) return 0;
    const double more = static_cast<double>(bytesLeft) / static_cast<double>(bytesRead) * static_cast<double>(read);
    return static_cast<uint64_t>(std::min(more * 1.125, static_cast<double>(room)));
}

// After this many elements of a text's list, a reader makes room for the
// rest at their rate.
constexpr uint64_t sampledElements = 4096;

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

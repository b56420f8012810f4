// Which host release the simulated host plays, and what that release has.
//
// The host's product word carries its build number in bits 4-15 and its
// major version in bits 20-23. What a release offers is decided here, from
// the host's own history, and nowhere else in the simulated host: it is the
// reference the module is checked against, so it keeps its own table
// rather than asking the module's code.
#pragma once

#include <cstdint>

namespace sim {

struct HostRelease {
    int32_t build = 0;  // 0 when the host gives no product word
    int32_t major = 0;
};

inline HostRelease releaseOf(uintptr_t productWord)
{
    return {static_cast<int32_t>((productWord >> 4) & 0xFFFu), static_cast<int32_t>((productWord >> 20) & 0xFu)};
}

// One thing a release may have, and the first release that has it: a host
// has it from that build on, or from that major version on, whichever
// comes first (a threshold of 0 never decides alone).
struct HostFeature {
    int32_t firstBuild;
    int32_t firstMajor;
};

// The edit session's fast point and polygon scans and polygonFlags came
// with the same release as the edge selection.
constexpr HostFeature fastScansFrom = {998, 9};
// From this build on the host keeps names in the ANSI code page, and its
// selection commands compare the names they are given with those.
constexpr HostFeature ansiNamesFrom = {2286, 0};

inline bool has(HostRelease release, const HostFeature &feature)
{
    return (feature.firstBuild != 0 && release.build >= feature.firstBuild) ||
           (feature.firstMajor != 0 && release.major >= feature.firstMajor);
}

}  // namespace sim

// Which host release the simulated host plays, and what that release has.
//
// The host's product word carries its build number in bits 4-15, its minor
// version in bits 16-19 and its major version in bits 20-23. What a release
// offers is decided here, from the host's own history, and nowhere else in
// the simulated host: it is the reference the module is checked against, so
// it keeps its own table rather than asking the module's code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host.h"

namespace sim {

struct HostRelease {
    int32_t build = 0;  // 0 when the host gives no product word
    int32_t major = 0;
    int32_t minor = 0;
};

inline HostRelease releaseOf(uintptr_t productWord)
{
    return {static_cast<int32_t>((productWord >> 4) & 0xFFFu), static_cast<int32_t>((productWord >> 20) & 0xFu),
            static_cast<int32_t>((productWord >> 16) & 0xFu)};
}

// One thing a release may have, and the first release that has it: a host
// has it from that build on, or from that version (major, minor) on,
// whichever comes first (a threshold of 0 never decides alone).
struct HostFeature {
    int32_t firstBuild;
    int32_t firstMajor;
    int32_t firstMinor = 0;
};

// The edge selection came with the edit session's members from countEdges
// on (the fast scans, polygonFlags, the iterators among them), the longer
// element records (PointInfo, PolygonInfo past their type; EdgeInfo whole)
// and the command record's members after evaluate.
constexpr HostFeature edgesFrom = {998, 9};
// The edit session's vertex map members from chooseVertexMap on.
constexpr HostFeature vertexMapEditsFrom = {0, 9, 6};
// Its members from polygonSurface on.
constexpr HostFeature polygonSurfaceFrom = {0, 11};
// From this build on the host keeps names in the ANSI code page, and its
// selection commands compare the names they are given with those.
constexpr HostFeature ansiNamesFrom = {2286, 0};

inline bool has(HostRelease release, const HostFeature &feature)
{
    bool byVersion =
        feature.firstMajor != 0 && (release.major > feature.firstMajor ||
                                    (release.major == feature.firstMajor && release.minor >= feature.firstMinor));
    return (feature.firstBuild != 0 && release.build >= feature.firstBuild) || byVersion;
}

// What a release has of the records, as the simulated host plays it.
struct ReleaseRecords {
    bool edges = false;           // edgesFrom
    bool vertexMapEdits = false;  // vertexMapEditsFrom
    bool polygonSurface = false;  // polygonSurfaceFrom
    size_t editSessionBytes = 0;  // the EditSession record as long as the release has it
    size_t commandBytes = 0;      // the CommandInterface record
    size_t pointInfoBytes = 0;    // a PointInfo
    size_t polygonInfoBytes = 0;  // a PolygonInfo
};

// A host in edges mode has the edge selection whatever its product word
// says: only such a host gives that mode, and a module may take it at its
// word (so may it a mode that no release gives).
inline ReleaseRecords recordsOf(HostRelease release, bool edgesMode)
{
    ReleaseRecords records;
    records.edges = edgesMode || has(release, edgesFrom);
    records.vertexMapEdits = records.edges && has(release, vertexMapEditsFrom);
    records.polygonSurface = records.vertexMapEdits && has(release, polygonSurfaceFrom);
    records.editSessionBytes = !records.edges            ? offsetof(EditSession, countEdges)
                               : !records.vertexMapEdits ? offsetof(EditSession, chooseVertexMap)
                               : !records.polygonSurface ? offsetof(EditSession, polygonSurface)
                                                         : sizeof(EditSession);
    records.commandBytes = records.edges ? sizeof(CommandInterface) : offsetof(CommandInterface, beginUndoGroup);
    records.pointInfoBytes = records.edges ? sizeof(PointInfo) : offsetof(PointInfo, edgeCount);
    records.polygonInfoBytes = records.edges ? sizeof(PolygonInfo) : offsetof(PolygonInfo, typeFlags);
    return records;
}

}  // namespace sim

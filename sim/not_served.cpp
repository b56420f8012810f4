// The members of the host's records that the simulated host does not serve,
// and the records it has taken back.
//
// A member this host has no model for (vertex maps, patches of curves,
// smoothing groups, questions to the user, panels it does not draw) is
// filled with a function of its own that notes, once per activation, that
// the simulated host does not serve it, does nothing and gives the safe
// value of its type (0 or null): what the module then does is the module's,
// and the note says why the run cannot tell more. It breaks no rule.
//
// A record taken back at the end of an activation has every member filled
// with a function that tells a call through it as a use of a record of an
// earlier activation, doing nothing; its handle stays, which the host tells
// from the handles of later activations.
#include <string>

#include "sim/host_impl.h"

namespace sim {

namespace {

template <class Function>
struct ResultOf;
template <class R, class... A>
struct ResultOf<R (*)(A...)> {
    using type = R;
};

// Which release a member came with (host/edit_session.h).
enum class Since : uint8_t { First, Edges, VertexMapEdits, PolygonSurface };

void noteNotServed(const char *member, const char *why, Since since) noexcept
{
    guarded<int>(member, 0, [&] {
        Host::Impl *host = servingHost(member);
        if (host == nullptr) return 0;
        host->countOther(member);
        const ReleaseRecords &release = host->release;
        bool has = since == Since::First || (since == Since::Edges && release.edges) ||
                   (since == Since::VertexMapEdits && release.vertexMapEdits) ||
                   (since == Since::PolygonSurface && release.polygonSurface);
        if (!has) host->breach(Rule::ReleaseMember, std::string(member) + ": not on a host of this release");
        host->unserved(std::string(member) + ": not served by the simulated host, which " + why +
                       "; the call did nothing and gave 0");
        return 0;
    });
}

void noteRetiredUse(const char *member) noexcept
{
    guarded<int>(member, 0, [&] {
        if (Host::Impl *host = servingHost(member))
            host->breach(Rule::StaleRecord,
                         std::string(member) + ": called through the record of an earlier activation");
        return 0;
    });
}

// A function of the member's own signature that notes the call and gives 0.
#define WEX_NOT_SERVED(Record, member, why, since)                                                                     \
    record.member = [](auto...) -> ResultOf<decltype(Record::member)>::type {                                          \
        noteNotServed(#Record "." #member, why, Since::since);                                                         \
        return ResultOf<decltype(Record::member)>::type();                                                             \
    }

#define WEX_RETIRED(Record, member)                                                                                    \
    record.member = [](auto...) -> ResultOf<decltype(Record::member)>::type {                                          \
        noteRetiredUse(#Record "." #member);                                                                           \
        return ResultOf<decltype(Record::member)>::type();                                                             \
    };

constexpr const char *noVertexMaps = "keeps no vertex maps";

}  // namespace

void fillNotServed(EditSession &record)
{
    WEX_NOT_SERVED(EditSession, addPatch, "makes no patches of curves", First);
    WEX_NOT_SERVED(EditSession, setPointVertexMap, noVertexMaps, First);
    WEX_NOT_SERVED(EditSession, initialiseUV, "keeps no texture coordinates", First);
    WEX_NOT_SERVED(EditSession, setPointPolygonVertexMap, noVertexMaps, First);
    WEX_NOT_SERVED(EditSession, flipEdge, "turns no edges", Edges);
    WEX_NOT_SERVED(EditSession, chooseVertexMap, noVertexMaps, VertexMapEdits);
    WEX_NOT_SERVED(EditSession, setVertexMapValue, noVertexMaps, VertexMapEdits);
    WEX_NOT_SERVED(EditSession, setVertexMapValueIdeal, noVertexMaps, VertexMapEdits);
    WEX_NOT_SERVED(EditSession, renameVertexMap, noVertexMaps, VertexMapEdits);
    WEX_NOT_SERVED(EditSession, removeVertexMap, noVertexMaps, VertexMapEdits);
    WEX_NOT_SERVED(EditSession, polygonSmoothingGroups, "keeps no smoothing groups", PolygonSurface);
    WEX_NOT_SERVED(EditSession, setPolygonSmoothingGroups, "keeps no smoothing groups", PolygonSurface);
}

void fillNotServed(MessageService &record)
{
    WEX_NOT_SERVED(MessageService, askOkCancel, "asks its user no questions", First);
    WEX_NOT_SERVED(MessageService, askYesNo, "asks its user no questions", First);
    WEX_NOT_SERVED(MessageService, askYesNoCancel, "asks its user no questions", First);
    WEX_NOT_SERVED(MessageService, askYesNoAll, "asks its user no questions", First);
}

void fillNotServed(PanelServices &record)
{
    WEX_NOT_SERVED(PanelServices, handlePanelInput, "opens a panel only to wait until it closes", First);
    WEX_NOT_SERVED(PanelServices, drawPanel, "draws no panels", First);
    WEX_NOT_SERVED(PanelServices, getPanelAttribute, "keeps no panel attributes to read back", First);
    WEX_NOT_SERVED(PanelServices, nextControl, "walks no panel's controls", First);
}

void fillNotServed(PanelControl &record) { WEX_NOT_SERVED(PanelControl, drawControl, "draws no controls", First); }

void fillRetired(EditSession &record)
{
    WEX_RETIRED(EditSession, finishEdit)
    WEX_RETIRED(EditSession, countPoints)
    WEX_RETIRED(EditSession, countPolygons)
    WEX_RETIRED(EditSession, scanPoints)
    WEX_RETIRED(EditSession, scanPolygons)
    WEX_RETIRED(EditSession, pointInfo)
    WEX_RETIRED(EditSession, polygonInfo)
    WEX_RETIRED(EditSession, polygonNormal)
    WEX_RETIRED(EditSession, addPoint)
    WEX_RETIRED(EditSession, addFace)
    WEX_RETIRED(EditSession, addCurve)
    WEX_RETIRED(EditSession, addQuad)
    WEX_RETIRED(EditSession, addTriangle)
    WEX_RETIRED(EditSession, addPatch)
    WEX_RETIRED(EditSession, removePoint)
    WEX_RETIRED(EditSession, removePolygon)
    WEX_RETIRED(EditSession, movePoint)
    WEX_RETIRED(EditSession, setPolygonSurface)
    WEX_RETIRED(EditSession, setPolygonPoints)
    WEX_RETIRED(EditSession, setPolygonFlags)
    WEX_RETIRED(EditSession, setPolygonTag)
    WEX_RETIRED(EditSession, setPointVertexMap)
    WEX_RETIRED(EditSession, addPolygon)
    WEX_RETIRED(EditSession, addInterpolatedPoint)
    WEX_RETIRED(EditSession, initialiseUV)
    WEX_RETIRED(EditSession, selectVertexMapForRead)
    WEX_RETIRED(EditSession, pointVertexMapValue)
    WEX_RETIRED(EditSession, polygonTag)
    WEX_RETIRED(EditSession, selectPoint)
    WEX_RETIRED(EditSession, selectPolygon)
    WEX_RETIRED(EditSession, pointPolygonVertexMapValue)
    WEX_RETIRED(EditSession, evaluatePointVertexMap)
    WEX_RETIRED(EditSession, setPointPolygonVertexMap)
    WEX_RETIRED(EditSession, countEdges)
    WEX_RETIRED(EditSession, scanEdges)
    WEX_RETIRED(EditSession, edgeInfo)
    WEX_RETIRED(EditSession, selectEdge)
    WEX_RETIRED(EditSession, edgePolygons)
    WEX_RETIRED(EditSession, edgeFirstPoint)
    WEX_RETIRED(EditSession, edgeSecondPoint)
    WEX_RETIRED(EditSession, edgeBetweenPoints)
    WEX_RETIRED(EditSession, flipEdge)
    WEX_RETIRED(EditSession, pointPosition)
    WEX_RETIRED(EditSession, pointEdges)
    WEX_RETIRED(EditSession, polygonType)
    WEX_RETIRED(EditSession, polygonPoints)
    WEX_RETIRED(EditSession, pointFlags)
    WEX_RETIRED(EditSession, edgeFlags)
    WEX_RETIRED(EditSession, polygonFlags)
    WEX_RETIRED(EditSession, pointData)
    WEX_RETIRED(EditSession, edgeData)
    WEX_RETIRED(EditSession, polygonData)
    WEX_RETIRED(EditSession, fastScanPoints)
    WEX_RETIRED(EditSession, fastScanEdges)
    WEX_RETIRED(EditSession, fastScanPolygons)
    WEX_RETIRED(EditSession, pointLayer)
    WEX_RETIRED(EditSession, edgeLayer)
    WEX_RETIRED(EditSession, polygonLayer)
    WEX_RETIRED(EditSession, setLayer)
    WEX_RETIRED(EditSession, nextLayer)
    WEX_RETIRED(EditSession, pointIsNew)
    WEX_RETIRED(EditSession, edgeIsNew)
    WEX_RETIRED(EditSession, polygonIsNew)
    WEX_RETIRED(EditSession, pointIterator)
    WEX_RETIRED(EditSession, edgeIterator)
    WEX_RETIRED(EditSession, polygonIterator)
    WEX_RETIRED(EditSession, chooseVertexMap)
    WEX_RETIRED(EditSession, vertexMapExists)
    WEX_RETIRED(EditSession, vertexMapDimension)
    WEX_RETIRED(EditSession, setVertexMapValue)
    WEX_RETIRED(EditSession, setVertexMapValueIdeal)
    WEX_RETIRED(EditSession, renameVertexMap)
    WEX_RETIRED(EditSession, removeVertexMap)
    WEX_RETIRED(EditSession, polygonSurface)
    WEX_RETIRED(EditSession, setPolygonType)
    WEX_RETIRED(EditSession, polygonSmoothingGroups)
    WEX_RETIRED(EditSession, setPolygonSmoothingGroups)
}

void fillRetired(CommandInterface &record)
{
    WEX_RETIRED(CommandInterface, lookupCommand)
    WEX_RETIRED(CommandInterface, executeCommand)
    WEX_RETIRED(CommandInterface, beginEdit)
    WEX_RETIRED(CommandInterface, evaluate)
    WEX_RETIRED(CommandInterface, beginUndoGroup)
    WEX_RETIRED(CommandInterface, endUndoGroup)
    WEX_RETIRED(CommandInterface, beginEditWithEdges)
}

#undef WEX_NOT_SERVED
#undef WEX_RETIRED

}  // namespace sim

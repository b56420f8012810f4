// The members of the host's records that no module of this kind calls.
//
// The host's records hold many operations the module has no use for; a call
// through one of them means the module read a record at the wrong offset.
// Each such member is filled with a function of its own that records a
// breach naming the member, so that any test making the call fails.
#include <string>
#include <utility>

#include "sim/host_impl.h"

namespace sim {

namespace {

template <class Record>
struct UnusedMember {
    HostFunction Record::*member;
    const char *name;
};

#define WEX_UNUSED(record, member)                                                                                     \
    UnusedMember<record> { &record::member, #record "." #member }

constexpr UnusedMember<EditSession> editSessionUnused[] = {
    WEX_UNUSED(EditSession, pointInfo),
    WEX_UNUSED(EditSession, polygonInfo),
    WEX_UNUSED(EditSession, polygonNormal),
    WEX_UNUSED(EditSession, addPoint),
    WEX_UNUSED(EditSession, addFace),
    WEX_UNUSED(EditSession, addCurve),
    WEX_UNUSED(EditSession, addQuad),
    WEX_UNUSED(EditSession, addTriangle),
    WEX_UNUSED(EditSession, addPatch),
    WEX_UNUSED(EditSession, removePoint),
    WEX_UNUSED(EditSession, removePolygon),
    WEX_UNUSED(EditSession, movePoint),
    WEX_UNUSED(EditSession, setPolygonSurface),
    WEX_UNUSED(EditSession, setPolygonPoints),
    WEX_UNUSED(EditSession, setPolygonFlags),
    WEX_UNUSED(EditSession, setPolygonTag),
    WEX_UNUSED(EditSession, setPointVertexMap),
    WEX_UNUSED(EditSession, addPolygon),
    WEX_UNUSED(EditSession, addInterpolatedPoint),
    WEX_UNUSED(EditSession, initialiseUV),
    WEX_UNUSED(EditSession, selectVertexMapForRead),
    WEX_UNUSED(EditSession, pointVertexMapValue),
    WEX_UNUSED(EditSession, pointPolygonVertexMapValue),
    WEX_UNUSED(EditSession, evaluatePointVertexMap),
    WEX_UNUSED(EditSession, setPointPolygonVertexMap),
    WEX_UNUSED(EditSession, edgeInfo),
    WEX_UNUSED(EditSession, edgePolygons),
    WEX_UNUSED(EditSession, edgeFirstPoint),
    WEX_UNUSED(EditSession, edgeSecondPoint),
    WEX_UNUSED(EditSession, edgeBetweenPoints),
    WEX_UNUSED(EditSession, flipEdge),
    WEX_UNUSED(EditSession, pointPosition),
    WEX_UNUSED(EditSession, pointEdges),
    WEX_UNUSED(EditSession, polygonType),
    WEX_UNUSED(EditSession, polygonPoints),
    WEX_UNUSED(EditSession, pointFlags),
    WEX_UNUSED(EditSession, edgeFlags),
    WEX_UNUSED(EditSession, pointData),
    WEX_UNUSED(EditSession, edgeData),
    WEX_UNUSED(EditSession, polygonData),
    WEX_UNUSED(EditSession, pointLayer),
    WEX_UNUSED(EditSession, edgeLayer),
    WEX_UNUSED(EditSession, polygonLayer),
    WEX_UNUSED(EditSession, setLayer),
    WEX_UNUSED(EditSession, nextLayer),
    WEX_UNUSED(EditSession, pointIsNew),
    WEX_UNUSED(EditSession, edgeIsNew),
    WEX_UNUSED(EditSession, polygonIsNew),
    WEX_UNUSED(EditSession, pointIterator),
    WEX_UNUSED(EditSession, edgeIterator),
    WEX_UNUSED(EditSession, polygonIterator),
    WEX_UNUSED(EditSession, chooseVertexMap),
    WEX_UNUSED(EditSession, vertexMapExists),
    WEX_UNUSED(EditSession, vertexMapDimension),
    WEX_UNUSED(EditSession, setVertexMapValue),
    WEX_UNUSED(EditSession, setVertexMapValueIdeal),
    WEX_UNUSED(EditSession, renameVertexMap),
    WEX_UNUSED(EditSession, removeVertexMap),
    WEX_UNUSED(EditSession, polygonSurface),
    WEX_UNUSED(EditSession, setPolygonType),
    WEX_UNUSED(EditSession, polygonSmoothingGroups),
    WEX_UNUSED(EditSession, setPolygonSmoothingGroups),
};

constexpr UnusedMember<CommandInterface> commandInterfaceUnused[] = {
    WEX_UNUSED(CommandInterface, evaluate),
    WEX_UNUSED(CommandInterface, beginUndoGroup),
    WEX_UNUSED(CommandInterface, endUndoGroup),
    WEX_UNUSED(CommandInterface, beginEditWithEdges),
};

constexpr UnusedMember<StateQuery> stateQueryUnused[] = {
    WEX_UNUSED(StateQuery, layerCount),    WEX_UNUSED(StateQuery, layerMask), WEX_UNUSED(StateQuery, defaultSurface),
    WEX_UNUSED(StateQuery, boundingBox),   WEX_UNUSED(StateQuery, layerList), WEX_UNUSED(StateQuery, objectName),
    WEX_UNUSED(StateQuery, vertexMapName),
};

constexpr UnusedMember<MessageService> messageServiceUnused[] = {
    WEX_UNUSED(MessageService, askOkCancel),
    WEX_UNUSED(MessageService, askYesNo),
    WEX_UNUSED(MessageService, askYesNoCancel),
    WEX_UNUSED(MessageService, askYesNoAll),
};

constexpr UnusedMember<PanelServices> panelServicesUnused[] = {
    WEX_UNUSED(PanelServices, handlePanelInput),
    WEX_UNUSED(PanelServices, drawPanel),
    WEX_UNUSED(PanelServices, getPanelAttribute),
    WEX_UNUSED(PanelServices, nextControl),
};

constexpr UnusedMember<PanelControl> panelControlUnused[] = {
    WEX_UNUSED(PanelControl, drawControl),
};

#undef WEX_UNUSED

void reportUnusedCall(const char *member) noexcept
{
    guarded<int>(member, 0, [&] {
        if (Host::Impl *host = currentHost())
            host->breach(Rule::ServedMember, std::string(member) + ": called; no module may call it");
        return 0;
    });
}

// One function per member, so that the breach names the member called.
template <const auto &table, size_t index>
void trapCall() noexcept
{
    reportUnusedCall(table[index].name);
}

template <const auto &table, class Record, size_t... index>
void fillWithTraps(Record &record, std::index_sequence<index...>)
{
    ((record.*(table[index].member) = &trapCall<table, index>), ...);
}

template <const auto &table, class Record>
void fillWithTraps(Record &record)
{
    fillWithTraps<table>(record, std::make_index_sequence<std::size(table)>());
}

}  // namespace

void fillUnusedMembers(EditSession &record) { fillWithTraps<editSessionUnused>(record); }
void fillUnusedMembers(CommandInterface &record) { fillWithTraps<commandInterfaceUnused>(record); }
void fillUnusedMembers(StateQuery &record) { fillWithTraps<stateQueryUnused>(record); }
void fillUnusedMembers(MessageService &record) { fillWithTraps<messageServiceUnused>(record); }
void fillUnusedMembers(PanelControl &record) { fillWithTraps<panelControlUnused>(record); }
void fillUnusedMembers(PanelServices &record) { fillWithTraps<panelServicesUnused>(record); }

}  // namespace sim

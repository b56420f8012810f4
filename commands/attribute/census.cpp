// The selection census: opens an edit session and tells whether the polygon
// selection can grow at all, before a command spends anything on it.
#include "commands/attribute/census.h"

#include "host/host_version.h"
#include "module/commands.h"

int32_t countOne(void *counter, const PointInfo *)
{
    ++*static_cast<int32_t *>(counter);
    return 0;
}

int32_t countOne(void *counter, const PolygonInfo *)
{
    ++*static_cast<int32_t *>(counter);
    return 0;
}

int32_t countOneFast(void *counter, ElementId)
{
    ++*static_cast<int32_t *>(counter);
    return 0;
}

namespace {

// Every polygon of the foreground, selected or not. The scan's result is not read.
int32_t countAllPolygons(EditSession *session, int32_t build)
{
    int32_t counter = 0;
    HostVersion version = {build, 0};
    if (hostHasFastPolygonScans(version))
        session->fastScanPolygons(session->state, countOneFast, &counter, LAYER_SCOPE_FOREGROUND, 0);
    else
        session->scanPolygons(session->state, countOne, &counter, LAYER_SCOPE_FOREGROUND);
    return counter;
}

}  // namespace

EditSession *selectionCensus(EditSession *(*beginEdit)(int32_t, int32_t, int32_t), int32_t build, int32_t *number)
{
    EditSession *session = beginEdit(0, 0, EDIT_OPTIONS_SELECTION);
    if (session == nullptr) {
        *number = RESULT_UNAVAILABLE;
        return nullptr;
    }

    int32_t polygons = countAllPolygons(session, build);
    int32_t selected = session->countPolygons(session->state, LAYER_SCOPE_FOREGROUND, COUNT_MODE_SELECTED);
    if (selected == polygons) {
        // Every polygon is selected already, or there is none: nothing can grow.
        session->finishEdit(session->state, FINISH_DISCARD, 0);
        *number = RESULT_DONE;
        return nullptr;
    }

    *number = selected;
    return session;
}

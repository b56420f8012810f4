// The selection census that the attribute commands begin with, and the
// counting callback that every counting scan uses.
#pragma once

#include "host/edit_session.h"

// Scan callback that adds 1 to the int32_t counter its data points to.
// Serves classic and fast scans of every kind alike (one overload per kind
// of info record); what the scan hands over besides the counter is ignored.
int32_t countOne(void *counter, const PointInfo *info);
int32_t countOne(void *counter, const PolygonInfo *info);
int32_t countOneFast(void *counter, ElementId id);

// Opens an edit session, counts every polygon of the foreground and the
// selected ones. Returns the open session with *number = selected count when
// the selection can grow; otherwise returns null with *number = 2 (no
// session could be opened) or 0 (every polygon selected, or none at all; the
// session has been discarded).
EditSession *selectionCensus(EditSession *(*beginEdit)(int32_t, int32_t, int32_t), int32_t build, int32_t *number);

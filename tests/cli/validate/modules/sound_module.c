/*
 * A command module written in C, as many of the host's are: "SoundC"
 * selects, in polygons mode, the polygons of more than three vertices that
 * have a surface, and in points mode the points of the layer's left half,
 * by the classic scans every release has; it tells the user how many.
 */
#include <stdio.h>
#include <stdint.h>
#include <stddef.h>

#include "host/host.h"

/* One command opens an edit session, runs the scans that fit the selection mode, finishes the
   session and then reports a count. The scans hand this struct to their callbacks as the data
   pointer, so it carries both the session to select through and the results. In points mode two
   scans share it, and the first must complete before the second can compare against what it found. */
struct Selecting {
    EditSession *session;
    double middle;
    int32_t chosen;
};

static int32_t selectLargePolygon(void *data, const PolygonInfo *info)
{
    struct Selecting *selecting = (struct Selecting *)data;
    if (info->vertexCount > 3 && info->surface != NULL) {
        selecting->session->selectPolygon(selecting->session->state, info->id, 1);
        ++selecting->chosen;
    }
    return 0;
}

static int32_t findMiddle(void *data, const PointInfo *info)
{
    struct Selecting *selecting = (struct Selecting *)data;
    /* Holds the largest x, not half of it. It starts at 0, so a layer wholly at negative x leaves
       it at 0. */
    if (info->position[0] > selecting->middle) selecting->middle = info->position[0];
    return 0;
}

static int32_t selectLeftPoint(void *data, const PointInfo *info)
{
    struct Selecting *selecting = (struct Selecting *)data;
    /* Doubling x compares it with half the largest: if that is 8, a point at 3 gives 6 and is
       selected, one at 4 gives 8 and is not. */
    if (info->position[0] * 2 < selecting->middle) {
        selecting->session->selectPoint(selecting->session->state, info->id, 1);
        ++selecting->chosen;
    }
    return 0;
}

static int32_t soundC(int32_t version, GlobalLookup lookup, CommandInterface *commands, void *serverData)
{
    StateQuery *state = (StateQuery *)lookup(GLOBAL_STATE_QUERY, 0);
    MessageService *messages = (MessageService *)lookup(GLOBAL_MESSAGES, 0);
    struct Selecting selecting = {NULL, 0.0, 0};
    int32_t mode;
    char line[48];
    (void)version;
    (void)serverData;
    if (state == NULL) return RESULT_UNAVAILABLE;
    mode = state->selectionMode(STATE_SETTING_SELECTION_MODE);
    /* Other modes leave before a session is opened, so there is none to finish. */
    if (mode != SELECTION_MODE_POINTS && mode != SELECTION_MODE_POLYGONS) return RESULT_DONE;
    selecting.session = commands->beginEdit(0, 0, EDIT_OPTIONS_SELECTION);
    if (selecting.session == NULL) return RESULT_UNAVAILABLE;
    if (mode == SELECTION_MODE_POLYGONS) {
        selecting.session->scanPolygons(selecting.session->state, selectLargePolygon, &selecting,
                                        LAYER_SCOPE_FOREGROUND);
    } else {
        selecting.session->scanPoints(selecting.session->state, findMiddle, &selecting, LAYER_SCOPE_FOREGROUND);
        selecting.session->scanPoints(selecting.session->state, selectLeftPoint, &selecting, LAYER_SCOPE_FOREGROUND);
    }
    selecting.session->finishEdit(selecting.session->state, FINISH_KEEP, 0);
    if (messages != NULL) {
        /* At most 11 characters of number, 9 of text and the NUL: 21 of the 48. */
        snprintf(line, sizeof line, "%d selected", (int)selecting.chosen);
        messages->info(line, NULL);
    }
    return RESULT_DONE;
}

/* Start acquires nothing, so the token is a constant that stop can ignore. */
static void *start(void) { return (void *)(uintptr_t)1; }
static void stop(void *token) { (void)token; }

static const ServerTag tags[] = {{"Sound", TAG_CODE_GROUP, 0}, {NULL, 0, 0}};
static const ServerEntry servers[] = {
    {"CommandSequence", "SoundC", soundC, tags},
    {NULL, NULL, NULL, NULL},
};

MODULE_DESCRIPTOR_EXPORT const ModuleDescriptor _mod_descrip = {
    MODULE_SYNC_VALUE, MODULE_VERSION, MODULE_MACHINE_TYPE, 0, start, stop, servers,
};

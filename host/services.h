/*
 * The host's global services: the lookup that finds a service by name, and
 * the two services the commands ask for besides the panels
 * (host/panels.h): the state query and the messages.
 *
 * A service record is the host's: the module neither writes nor frees it,
 * and uses it only during the activation that looked it up. These records
 * carry no handle: the host knows the activation it serves.
 */
#ifndef WEXTOOLS_HOST_SERVICES_H
#define WEXTOOLS_HOST_SERVICES_H

#include "host/basics.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Looks up a host service by name; use code 0 (for the length of this
 * activation) always. Returns the service record (owned by the host, valid
 * for the activation) or null when the host has no such service.
 * "Product Info" returns the product word itself, not a record
 * (host/host_version.h decodes it). */
typedef void *(*GlobalLookup)(const char *name, int32_t useCode);

/* The names the module looks services up by. */
#define GLOBAL_PRODUCT_INFO "Product Info"
#define GLOBAL_STATE_QUERY "LWM: State Query 3"
#define GLOBAL_MESSAGES "Info Messages 2"
#define GLOBAL_PANEL_SERVICES "LWPanelServices"

/* Selection modes as the state query gives them. */
#define SELECTION_MODE_POINTS 0
#define SELECTION_MODE_POLYGONS 1
#define SELECTION_MODE_VOLUME 2
#define SELECTION_MODE_EDGES 3

#define STATE_SETTING_SELECTION_MODE 0 /* selectionMode's setting: the selection mode */

/* Lays out the host's LWStateQueryFuncs as "LWM: State Query 3" gives it. */
typedef struct StateQuery {
    /* Number of layers of the current object. */
    int32_t (*layerCount)(void);
    /* Bit i set when layer i + 1 is in the layer scope (host/edit_session.h's LAYER_SCOPE_...); the first 32. */
    uint32_t (*layerMask)(int32_t layerScope);
    /* Name of the current surface, the host's (read until the activation returns). */
    const char *(*defaultSurface)(void);
    /* Writes the bounds of the points of the layer scope into minMax (x, y, z least, then greatest); the
     * number of those points. */
    uint32_t (*boundingBox)(int32_t layerScope, double minMax[6]);
    /* The numbers of the layers of the scope, highest first, apart by blanks (the host's text), of the
     * object of that file name (null: the current one). */
    const char *(*layerList)(int32_t layerScope, const char *objectName);
    /* File name of the current object (the host's), or null when none is loaded. */
    const char *(*objectName)(void);
    /* State of one interface setting: STATE_SETTING_SELECTION_MODE gives SELECTION_MODE_POINTS, _POLYGONS,
     * _VOLUME or _EDGES (or, from a host that should not give it, any other value). */
    int32_t (*selectionMode)(int32_t setting);
    /* Name (the host's) of the current vertex map of a kind, its type written to *mapType; null for none. */
    const char *(*vertexMapName)(int32_t kind, uint32_t *mapType);
} StateQuery;

HOST_STATIC_ASSERT(offsetof(StateQuery, selectionMode) == 48, "the setting query at 48");
HOST_STATIC_ASSERT(sizeof(StateQuery) == 64, "\"LWM: State Query 3\" is 64 bytes");

/* Lays out the host's LWMessageFuncs as "Info Messages 2" gives it. Texts
 * are the caller's, read during the call only; detail, the second line, may
 * be null for none. */
typedef struct MessageService {
    /* Shows an information message; gives nothing back. */
    void (*info)(const char *text, const char *detail);
    /* Shows an error message; gives nothing back. */
    void (*error)(const char *text, const char *detail);
    /* Shows a warning message; gives nothing back. */
    void (*warning)(const char *text, const char *detail);
    /* Asks the user a question (a title and two lines, read during the call), answered OK or Cancel: the
     * answer's code. */
    int32_t (*askOkCancel)(const char *title, const char *text, const char *detail);
    /* The same, answered Yes or No. */
    int32_t (*askYesNo)(const char *title, const char *text, const char *detail);
    /* The same, answered Yes, No or Cancel. */
    int32_t (*askYesNoCancel)(const char *title, const char *text, const char *detail);
    /* The same, answered Yes to all, Yes, No or Cancel. */
    int32_t (*askYesNoAll)(const char *title, const char *text, const char *detail);
} MessageService;

HOST_STATIC_ASSERT(offsetof(MessageService, info) == 0, "info at 0");
HOST_STATIC_ASSERT(offsetof(MessageService, error) == 8, "error at 8");
HOST_STATIC_ASSERT(offsetof(MessageService, warning) == 16, "warning at 16");
HOST_STATIC_ASSERT(sizeof(MessageService) == 56, "\"Info Messages 2\" is 56 bytes");

#ifdef __cplusplus
}
#endif

#endif

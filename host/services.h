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
    HostFunction layerCount;     /* number of layers of the object */
    HostFunction layerMask;      /* bits of the layers in a layer scope */
    HostFunction defaultSurface; /* name of the current surface */
    HostFunction boundingBox;    /* bounds of a layer scope */
    HostFunction layerList;      /* the layers of a scope as text */
    HostFunction objectName;     /* file name of the current object */
    /* State of one interface setting: STATE_SETTING_SELECTION_MODE gives SELECTION_MODE_POINTS, _POLYGONS,
     * _VOLUME or _EDGES (or, from a host that should not give it, any other value). */
    int32_t (*selectionMode)(int32_t setting);
    HostFunction vertexMapName; /* name of a current vertex map */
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
    HostFunction askOkCancel;    /* a question answered OK or Cancel */
    HostFunction askYesNo;       /* answered Yes or No */
    HostFunction askYesNoCancel; /* answered Yes, No or Cancel */
    HostFunction askYesNoAll;    /* answered Yes to all, Yes, No or Cancel */
} MessageService;

HOST_STATIC_ASSERT(offsetof(MessageService, info) == 0, "info at 0");
HOST_STATIC_ASSERT(offsetof(MessageService, error) == 8, "error at 8");
HOST_STATIC_ASSERT(offsetof(MessageService, warning) == 16, "warning at 16");
HOST_STATIC_ASSERT(sizeof(MessageService) == 56, "\"Info Messages 2\" is 56 bytes");

#ifdef __cplusplus
}
#endif

#endif

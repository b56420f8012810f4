/*
 * Edit sessions: the record through which a command reads the mesh and
 * changes its selection directly, the element handles and flags it deals
 * in, and what the host's scans hand their callbacks.
 *
 * A session comes from CommandInterface.beginEdit (host/command.h). At most
 * one is open at a time, none while a host command runs or a panel is open,
 * and the module ends each exactly once with finishEdit.
 */
#ifndef WEXTOOLS_HOST_EDIT_SESSION_H
#define WEXTOOLS_HOST_EDIT_SESSION_H

#include "host/basics.h"
#include "host/four_character_code.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque handle of one point, polygon or edge; given by the host, only handed back. */
typedef struct HostElement *ElementId;

#define ELEMENT_SELECTED 0x1 /* bit 0 of an element's flags word */

#define LAYER_SCOPE_FOREGROUND 1      /* layer scope: the foreground layers */
#define COUNT_MODE_SELECTED 1         /* count mode: only the selected elements */
#define EDIT_OPTIONS_SELECTION 0x8002 /* beginEdit options: change the selection directly */
#define FINISH_KEEP 0                 /* finishEdit code: keep the changes made */
#define FINISH_DISCARD 4              /* finishEdit code: drop them (read-only passes) */

/* Polygon tag types, for polygonTag. */
#define TAG_SURFACE fourCharacterCode('S', 'U', 'R', 'F') /* 0x53555246 */
#define TAG_PART fourCharacterCode('P', 'A', 'R', 'T')    /* 0x50415254 */
#define TAG_COLOR fourCharacterCode('C', 'O', 'L', 'R')   /* 0x434F4C52 */

/* Lays out the host's EDPointInfo: what a classic point scan hands its
 * callback. Owned by the host, valid only during the callback, like every
 * list it points to. The module reads id and flags, which every release has;
 * older releases end the record after vertexMapValue, so nothing past flags
 * is read. */
typedef struct PointInfo {
    ElementId id;           /* the point */
    void *userData;         /* the host's per-point data area; null, none is asked for */
    int32_t layer;          /* number of the point's layer */
    int32_t flags;          /* ELEMENT_SELECTED when selected */
    double position[3];     /* x, y, z */
    float *vertexMapValue;  /* value in the current vertex map, or null when there is none */
    int32_t edgeCount;      /* number of edges at the point */
    const ElementId *edges; /* those edges */
    void *mesh;             /* the mesh the point belongs to */
} PointInfo;

HOST_STATIC_ASSERT(offsetof(PointInfo, id) == 0 && offsetof(PointInfo, flags) == 20, "point id 0, flags 20");
HOST_STATIC_ASSERT(sizeof(PointInfo) == 80, "PointInfo is 80 bytes in the newest release");

/* Lays out the host's EDPolygonInfo: what a classic polygon scan hands its
 * callback. Owned by the host, valid only during the callback, like the
 * vertex list it points to. The module reads id, flags, vertexCount,
 * vertices and surface, which every release has (the oldest record ends
 * after surface). */
typedef struct PolygonInfo {
    ElementId id;              /* the polygon */
    void *userData;            /* the host's per-polygon data area; null, none is asked for */
    int32_t layer;             /* number of the polygon's layer */
    int32_t flags;             /* ELEMENT_SELECTED when selected */
    int32_t vertexCount;       /* number of vertices */
    const ElementId *vertices; /* vertex ids in order; null when the host gives none */
    const char *surface;       /* surface name (borrowed until the activation returns), or null for none */
    uint32_t type;             /* polygon type, a four-character code */
    int32_t typeFlags;         /* flags of the type */
    uint32_t smoothingGroups;  /* smoothing group bits */
    void *mesh;                /* the mesh the polygon belongs to */
} PolygonInfo;

HOST_STATIC_ASSERT(offsetof(PolygonInfo, id) == 0 && offsetof(PolygonInfo, flags) == 20, "polygon id 0, flags 20");
HOST_STATIC_ASSERT(offsetof(PolygonInfo, vertexCount) == 24, "vertex count at 24");
HOST_STATIC_ASSERT(offsetof(PolygonInfo, vertices) == 32, "vertex list at 32");
HOST_STATIC_ASSERT(offsetof(PolygonInfo, surface) == 40, "surface name at 40");
HOST_STATIC_ASSERT(offsetof(PolygonInfo, type) == 48, "polygon type at 48, 32 bits");
HOST_STATIC_ASSERT(sizeof(PolygonInfo) == 72, "PolygonInfo is 72 bytes in the newest release");

/* Lays out the host's EDEdgeInfo: what a classic edge scan hands its
 * callback. Owned by the host, valid only during the callback, like the
 * polygon list it points to. The module reads id and flags. */
typedef struct EdgeInfo {
    ElementId id;              /* the edge */
    void *userData;            /* the host's per-edge data area; null, none is asked for */
    int32_t layer;             /* number of the edge's layer */
    int32_t flags;             /* ELEMENT_SELECTED when selected */
    ElementId first;           /* one end point */
    ElementId second;          /* the other end point */
    int32_t polygonCount;      /* number of polygons along the edge */
    const ElementId *polygons; /* those polygons */
    void *mesh;                /* the mesh the edge belongs to */
} EdgeInfo;

HOST_STATIC_ASSERT(offsetof(EdgeInfo, id) == 0 && offsetof(EdgeInfo, flags) == 20, "edge id 0, flags 20");
HOST_STATIC_ASSERT(sizeof(EdgeInfo) == 64, "EdgeInfo is 64 bytes in the newest release");

/* Classic scan callbacks: data as given to the scan, the element's info.
 * Return 0 to go on; any other value ends the scan, which gives it back. */
typedef int32_t (*PointScanCallback)(void *data, const PointInfo *info);
typedef int32_t (*PolygonScanCallback)(void *data, const PolygonInfo *info);
typedef int32_t (*EdgeScanCallback)(void *data, const EdgeInfo *info);

/* Fast scan callback: data as given to the scan, the element's id. Returns 0 to go on. */
typedef int32_t (*FastScanCallback)(void *data, ElementId id);

typedef struct EditSessionState *EditState; /* opaque; owned by the host */

/* Lays out the host's MeshEditOp: an open edit session. The record and its
 * state stay the host's; the module ends every session exactly once with
 * finishEdit and uses nothing of it afterwards.
 *
 * Every operation takes the session's state first. Scans, selects and
 * finishEdit report through the host's error code (0 none); the module reads
 * none of those results: a scan runs to its end because every callback of
 * the module returns 0, and a select or finish that the host refuses leaves
 * the selection as the host has it. Counts give the number asked for.
 *
 * The members from countEdges on came with the host's edge selection
 * (major version 9): the module calls them only where host/host_version.h
 * says the host has them, or in edges mode, which only such a host has. */
typedef struct EditSession {
    EditState state;     /* handle passed first to every operation below */
    int32_t layerNumber; /* the layer being edited; not read */
    /* Ends the session: FINISH_KEEP applies the selection changes, FINISH_DISCARD drops them;
     * selectionFlags is 0 (no change of the selection beyond the session's own). */
    void (*finishEdit)(EditState state, int32_t code, int32_t selectionFlags);
    /* Number of points in the layer scope, only the selected ones with COUNT_MODE_SELECTED: the resizer's
     * selected count, taken as it comes. */
    int32_t (*countPoints)(EditState state, int32_t layerScope, int32_t mode);
    /* Number of polygons in the layer scope, only the selected ones with COUNT_MODE_SELECTED: the census's and
     * the resizer's selected count, taken as it comes (the module never reads past what it allocated for it). */
    int32_t (*countPolygons)(EditState state, int32_t layerScope, int32_t mode);
    /* Calls callback(data, info) for every point of the layer scope; result: the host's error code. */
    int32_t (*scanPoints)(EditState state, PointScanCallback callback, void *data, int32_t layerScope);
    /* Calls callback(data, info) for every polygon of the layer scope; result: the host's error code. */
    int32_t (*scanPolygons)(EditState state, PolygonScanCallback callback, void *data, int32_t layerScope);
    HostFunction pointInfo;              /* info record of one point */
    HostFunction polygonInfo;            /* info record of one polygon */
    HostFunction polygonNormal;          /* normal of a polygon */
    HostFunction addPoint;               /* adds a point */
    HostFunction addFace;                /* adds a face polygon */
    HostFunction addCurve;               /* adds a curve */
    HostFunction addQuad;                /* adds a four-sided polygon */
    HostFunction addTriangle;            /* adds a triangle */
    HostFunction addPatch;               /* adds a patch from curves */
    HostFunction removePoint;            /* removes a point */
    HostFunction removePolygon;          /* removes a polygon */
    HostFunction movePoint;              /* moves a point */
    HostFunction setPolygonSurface;      /* sets a polygon's surface */
    HostFunction setPolygonPoints;       /* replaces a polygon's vertex list */
    HostFunction setPolygonFlags;        /* sets bits of a polygon's flags */
    HostFunction setPolygonTag;          /* sets a polygon tag */
    HostFunction setPointVertexMap;      /* sets a point's value in a vertex map */
    HostFunction addPolygon;             /* adds a polygon of any type */
    HostFunction addInterpolatedPoint;   /* adds a point between others */
    HostFunction initialiseUV;           /* starts a UV map */
    HostFunction selectVertexMapForRead; /* chooses the vertex map read by the next call */
    HostFunction pointVertexMapValue;    /* a point's value in that vertex map */
    /* Text of the polygon's tag of the given four-character type (borrowed, read until the activation
     * returns), or null when it has none: for the module a polygon without that name or colour. */
    const char *(*polygonTag)(EditState state, ElementId polygon, uint32_t tagType);
    /* Selects (1) or deselects (0) a point; takes effect when the session is kept. Result: error code. */
    int32_t (*selectPoint)(EditState state, ElementId point, int32_t select);
    /* Selects (1) or deselects (0) a polygon; takes effect when the session is kept. Result: error code. */
    int32_t (*selectPolygon)(EditState state, ElementId polygon, int32_t select);
    HostFunction pointPolygonVertexMapValue; /* a point's value in a per-polygon vertex map */
    HostFunction evaluatePointVertexMap;     /* a point's vertex map value as a polygon sees it */
    HostFunction setPointPolygonVertexMap;   /* sets a per-polygon vertex map value */
    /* Number of edges in the layer scope, only the selected ones with COUNT_MODE_SELECTED: the resizer's
     * selected count in edges mode. */
    int32_t (*countEdges)(EditState state, int32_t layerScope, int32_t mode);
    /* Calls callback(data, info) for every edge of the layer scope; result: the host's error code. */
    int32_t (*scanEdges)(EditState state, EdgeScanCallback callback, void *data, int32_t layerScope);
    HostFunction edgeInfo; /* info record of one edge */
    /* Selects (1) or deselects (0) an edge; takes effect when the session is kept. Result: error code. */
    int32_t (*selectEdge)(EditState state, ElementId edge, int32_t select);
    HostFunction edgePolygons;      /* the polygons along an edge */
    HostFunction edgeFirstPoint;    /* one end of an edge */
    HostFunction edgeSecondPoint;   /* the other end */
    HostFunction edgeBetweenPoints; /* the edge joining two points */
    HostFunction flipEdge;          /* turns an edge round */
    HostFunction pointPosition;     /* where a point is */
    HostFunction pointEdges;        /* the edges at a point */
    HostFunction polygonType;       /* a polygon's type */
    HostFunction polygonPoints;     /* a polygon's vertex list */
    HostFunction pointFlags;        /* a point's flags word */
    HostFunction edgeFlags;         /* an edge's flags word */
    /* Flags word of a polygon, ELEMENT_SELECTED when selected; the module reads that bit alone. */
    int32_t (*polygonFlags)(EditState state, ElementId polygon);
    HostFunction pointData;   /* a point's data area */
    HostFunction edgeData;    /* an edge's data area */
    HostFunction polygonData; /* a polygon's data area */
    /* Calls callback(data, id) for the points of the layer scope; only selected ones when selectedOnly is 1. */
    int32_t (*fastScanPoints)(EditState state, FastScanCallback callback, void *data, int32_t layerScope,
                              int32_t selectedOnly);
    /* Calls callback(data, id) for the edges of the layer scope; only selected ones when selectedOnly is 1. */
    int32_t (*fastScanEdges)(EditState state, FastScanCallback callback, void *data, int32_t layerScope,
                             int32_t selectedOnly);
    /* Calls callback(data, id) for the polygons of the layer scope; only selected ones when selectedOnly is 1. */
    int32_t (*fastScanPolygons)(EditState state, FastScanCallback callback, void *data, int32_t layerScope,
                                int32_t selectedOnly);
    HostFunction pointLayer;                /* a point's layer */
    HostFunction edgeLayer;                 /* an edge's layer */
    HostFunction polygonLayer;              /* a polygon's layer */
    HostFunction setLayer;                  /* chooses the layer new elements go to */
    HostFunction nextLayer;                 /* moves on to the next layer */
    HostFunction pointIsNew;                /* whether a point was made in this session */
    HostFunction edgeIsNew;                 /* whether an edge was made in this session */
    HostFunction polygonIsNew;              /* whether a polygon was made in this session */
    HostFunction pointIterator;             /* an iterator over points */
    HostFunction edgeIterator;              /* an iterator over edges */
    HostFunction polygonIterator;           /* an iterator over polygons */
    HostFunction chooseVertexMap;           /* chooses a vertex map to read and write */
    HostFunction vertexMapExists;           /* whether a vertex map exists */
    HostFunction vertexMapDimension;        /* its dimension */
    HostFunction setVertexMapValue;         /* sets a value in it */
    HostFunction setVertexMapValueIdeal;    /* sets a value, choosing per-point or per-polygon */
    HostFunction renameVertexMap;           /* renames it */
    HostFunction removeVertexMap;           /* removes it */
    HostFunction polygonSurface;            /* a polygon's surface name */
    HostFunction setPolygonType;            /* changes a polygon's type */
    HostFunction polygonSmoothingGroups;    /* a polygon's smoothing groups */
    HostFunction setPolygonSmoothingGroups; /* sets them */
} EditSession;

/* The members the module calls, at the host's offsets. */
HOST_STATIC_ASSERT(offsetof(EditSession, state) == 0, "session state at 0");
HOST_STATIC_ASSERT(offsetof(EditSession, layerNumber) == 8, "layer number at 8");
HOST_STATIC_ASSERT(offsetof(EditSession, finishEdit) == 16, "finishEdit at 16");
HOST_STATIC_ASSERT(offsetof(EditSession, countPoints) == 24, "countPoints at 24");
HOST_STATIC_ASSERT(offsetof(EditSession, countPolygons) == 32, "countPolygons at 32");
HOST_STATIC_ASSERT(offsetof(EditSession, scanPoints) == 40, "scanPoints at 40");
HOST_STATIC_ASSERT(offsetof(EditSession, scanPolygons) == 48, "scanPolygons at 48");
HOST_STATIC_ASSERT(offsetof(EditSession, polygonTag) == 232, "polygonTag at 232");
HOST_STATIC_ASSERT(offsetof(EditSession, selectPoint) == 240, "selectPoint at 240");
HOST_STATIC_ASSERT(offsetof(EditSession, selectPolygon) == 248, "selectPolygon at 248");
HOST_STATIC_ASSERT(offsetof(EditSession, countEdges) == 280, "countEdges at 280");
HOST_STATIC_ASSERT(offsetof(EditSession, scanEdges) == 288, "scanEdges at 288");
HOST_STATIC_ASSERT(offsetof(EditSession, selectEdge) == 304, "selectEdge at 304");
HOST_STATIC_ASSERT(offsetof(EditSession, polygonFlags) == 400, "polygonFlags at 400");
HOST_STATIC_ASSERT(offsetof(EditSession, fastScanPoints) == 432, "fastScanPoints at 432");
HOST_STATIC_ASSERT(offsetof(EditSession, fastScanEdges) == 440, "fastScanEdges at 440");
HOST_STATIC_ASSERT(offsetof(EditSession, fastScanPolygons) == 448, "fastScanPolygons at 448");
HOST_STATIC_ASSERT(sizeof(EditSession) == 632, "EditSession is 632 bytes in the newest release");

#ifdef __cplusplus
}
#endif

#endif

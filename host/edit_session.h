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
#define ELEMENT_DELETED 0x2  /* bit 1: removed in the open session (what it reads of it until finishEdit) */

/* Layer scopes, the set of layers a count, scan or iterator covers. */
#define LAYER_SCOPE_PRIMARY 0    /* the primary layer: the first of the foreground */
#define LAYER_SCOPE_FOREGROUND 1 /* the foreground layers */
#define LAYER_SCOPE_BACKGROUND 2 /* the background layers */
#define LAYER_SCOPE_SELECTED 3   /* the layers the user selected */
#define LAYER_SCOPE_ALL 4        /* every layer */
#define LAYER_SCOPE_EMPTY 5      /* the empty layers */
#define LAYER_SCOPE_NON_EMPTY 6  /* the layers that hold something */

#define COUNT_MODE_ALL 0      /* count mode: every element */
#define COUNT_MODE_SELECTED 1 /* count mode: only the selected elements */
#define COUNT_MODE_DELETED 2  /* count mode: only those removed in the open session */

/* beginEdit options: a selection scope, with or without the modify bit. */
#define EDIT_SCOPE_GLOBAL 0       /* every element */
#define EDIT_SCOPE_USER 1         /* the user's selection */
#define EDIT_SCOPE_DIRECT 2       /* the elements as the session selects them directly */
#define EDIT_OPTION_MODIFY 0x8000 /* the session may change the mesh, not only read it */
#define EDIT_OPTIONS_SELECTION (EDIT_OPTION_MODIFY | EDIT_SCOPE_DIRECT) /* the module's: 0x8002 */

/* The host's error codes, given by the edit operations and taken by finishEdit. */
#define EDIT_ERROR_NONE 0           /* none: for finishEdit, keep the changes made */
#define EDIT_ERROR_NO_MEMORY 1      /* the host ran out of memory */
#define EDIT_ERROR_BAD_LAYER 2      /* a layer the session cannot reach */
#define EDIT_ERROR_BAD_SURFACE 3    /* a surface it cannot use */
#define EDIT_ERROR_USER_ABORT 4     /* cancelled: for finishEdit, drop the changes */
#define EDIT_ERROR_BAD_ARGUMENTS 5  /* arguments it does not take */
#define EDIT_ERROR_BAD_VERTEX_MAP 6 /* a vertex map it does not have */

#define FINISH_KEEP EDIT_ERROR_NONE          /* finishEdit code: keep the changes made */
#define FINISH_DISCARD EDIT_ERROR_USER_ABORT /* finishEdit code: drop them (read-only passes) */

/* Polygon tag types, for polygonTag and setPolygonTag. */
#define TAG_SURFACE fourCharacterCode('S', 'U', 'R', 'F') /* 0x53555246 */
#define TAG_PART fourCharacterCode('P', 'A', 'R', 'T')    /* 0x50415254 */
#define TAG_COLOR fourCharacterCode('C', 'O', 'L', 'R')   /* 0x434F4C52 */

/* Polygon types, four-character codes. */
#define POLYGON_FACE fourCharacterCode('F', 'A', 'C', 'E')  /* a face */
#define POLYGON_CURVE fourCharacterCode('C', 'U', 'R', 'V') /* a curve */
#define POLYGON_PATCH fourCharacterCode('P', 'T', 'C', 'H') /* a subdivision patch */

/* addCurve flags: the curve's continuity at its ends. */
#define CURVE_CONTINUOUS_END 0x4   /* its last point sets the continuity at the end */
#define CURVE_CONTINUOUS_START 0x8 /* its first point sets the continuity at the start */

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
 * vertices and surface, which every release has (older releases end the
 * record after type). */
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

/* Lays out the host's EDBoundCv: one side of a patch for addPatch, a curve
 * and the range of its points that bounds the patch. */
typedef struct PatchSide {
    ElementId curve; /* the curve */
    int32_t start;   /* index of its first point on the side */
    int32_t end;     /* index of its last point on the side */
} PatchSide;

HOST_STATIC_ASSERT(sizeof(PatchSide) == 16, "PatchSide is 16 bytes");

/* Lays out the host's point, edge and polygon generators: an iterator over
 * the elements of a layer scope, made by the session's pointIterator,
 * edgeIterator or polygonIterator, the host's until its destroy. The
 * iterator itself is the handle passed first. */
typedef struct ElementIterator ElementIterator;
struct ElementIterator {
    void *detail; /* the host's */
    /* Ends the iterator; once for every iterator made (also for each clone). */
    void (*destroy)(ElementIterator *iterator);
    /* A new iterator at the same place, the host's until its own destroy; null when none can be made. */
    ElementIterator *(*clone)(ElementIterator *iterator);
    /* The next element, or null once there is none left. */
    ElementId (*next)(ElementIterator *iterator);
};

HOST_STATIC_ASSERT(sizeof(ElementIterator) == 32, "an iterator is 32 bytes");

/* Lays out the host's MeshEditOp: an open edit session. The record and its
 * state stay the host's; the module ends every session exactly once with
 * finishEdit and uses nothing of it afterwards.
 *
 * Every operation takes the session's state first. Scans, selects and
 * finishEdit report through the host's error code (EDIT_ERROR_NONE none);
 * the module reads none of those results: a scan runs to its end because
 * every callback of the module returns 0, and a select or finish that the
 * host refuses leaves the selection as the host has it. Counts give the
 * number asked for.
 *
 * The module calls finishEdit, the counts and the classic scans, polygonTag,
 * the selects, polygonFlags and the fast scans; the other members are
 * declared for the hosts' other modules, and the module calls none of them.
 * Element records and lists an operation hands out are the host's, read
 * only, valid until the next call of that operation or the end of the
 * session, whichever comes first. The geometry edits (add, remove, move, set)
 * need a session opened with EDIT_OPTION_MODIFY and take effect when it is
 * kept; ids of new elements are valid from the call that makes them.
 *
 * The host's releases grew the record: the members from countEdges on came
 * with the host's edge selection (major version 9): the module calls them
 * only where host/host_version.h says the host has them, or in edges mode,
 * which only such a host has. Those from chooseVertexMap on came with major
 * version 9.6, and those from polygonSurface on with major version 11. */
typedef struct EditSession {
    EditState state;     /* handle passed first to every operation below */
    int32_t layerNumber; /* the layer new elements go to, numbered from 1; not read */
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
    /* The point's record (the host's), or null for an id that names no point. */
    PointInfo *(*pointInfo)(EditState state, ElementId point);
    /* The polygon's record (the host's), or null for an id that names no polygon. */
    PolygonInfo *(*polygonInfo)(EditState state, ElementId polygon);
    /* Writes the polygon's unit normal into normal; non-zero when it has one (three points not in a line). */
    int32_t (*polygonNormal)(EditState state, ElementId polygon, double normal[3]);
    /* Adds a point at position (read during the call only); its id, or null when none can be added. */
    ElementId (*addPoint)(EditState state, const double position[3]);
    /* Adds a face of pointCount points (the list read during the call only) with the surface (null: the
     * current one); its id, or null. */
    ElementId (*addFace)(EditState state, const char *surface, int32_t pointCount, const ElementId *points);
    /* Adds a curve, as addFace, with CURVE_CONTINUOUS_START and _END flags; its id, or null. */
    ElementId (*addCurve)(EditState state, const char *surface, int32_t pointCount, const ElementId *points,
                          int32_t flags);
    /* Adds a face of the four points, with the current surface; result: error code. */
    int32_t (*addQuad)(EditState state, ElementId first, ElementId second, ElementId third, ElementId fourth);
    /* Adds a face of the three points, with the current surface; result: error code. */
    int32_t (*addTriangle)(EditState state, ElementId first, ElementId second, ElementId third);
    /* Adds a patch of rows by columns faces between four sides, each a run of a curve's points (rowCount and
     * columnCount: two more counts of the host's); result: error code. */
    int32_t (*addPatch)(EditState state, int32_t rows, int32_t columns, int32_t rowCount, int32_t columnCount,
                        PatchSide *firstRow, PatchSide *lastRow, PatchSide *firstColumn, PatchSide *lastColumn);
    /* Removes a point, and with it every polygon that names it; result: error code. */
    int32_t (*removePoint)(EditState state, ElementId point);
    /* Removes a polygon; result: error code. */
    int32_t (*removePolygon)(EditState state, ElementId polygon);
    /* Moves a point to position (read during the call only); result: error code. */
    int32_t (*movePoint)(EditState state, ElementId point, const double position[3]);
    /* Gives a polygon the surface (copied by the host); result: error code. */
    int32_t (*setPolygonSurface)(EditState state, ElementId polygon, const char *surface);
    /* Replaces a polygon's vertex list by pointCount points (read during the call only); result: error code. */
    int32_t (*setPolygonPoints)(EditState state, ElementId polygon, int32_t pointCount, const ElementId *points);
    /* Sets the bits of mask in a polygon's flags word to those of value; result: error code. */
    int32_t (*setPolygonFlags)(EditState state, ElementId polygon, int32_t mask, int32_t value);
    /* Gives a polygon the tag of the four-character type (text copied; null removes it); result: error code. */
    int32_t (*setPolygonTag)(EditState state, ElementId polygon, uint32_t tagType, const char *text);
    /* Sets a point's value of dimension floats in the named vertex map of the type (null value: removes it);
     * result: error code. */
    int32_t (*setPointVertexMap)(EditState state, ElementId point, uint32_t mapType, const char *name,
                                 int32_t dimension, float *value);
    /* Adds a polygon of the four-character type, its tags from the template polygon (null: none), with the
     * surface (null: the template's, or the current one) and pointCount points; its id, or null. */
    ElementId (*addPolygon)(EditState state, uint32_t type, ElementId templatePolygon, const char *surface,
                            int32_t pointCount, const ElementId *points);
    /* Adds a point at position whose vertex map values are those of the pointCount points weighted by
     * weights; its id, or null. */
    ElementId (*addInterpolatedPoint)(EditState state, const double position[3], int32_t pointCount,
                                      const ElementId *points, const double *weights);
    /* Sets the texture coordinates given to the polygons added next; result: error code. */
    int32_t (*initialiseUV)(EditState state, float *uv);
    /* Chooses the vertex map the value reads below read: by handle (map), or by type and name; the map's
     * handle, or null when there is no such map. */
    void *(*selectVertexMapForRead)(EditState state, void *map, uint32_t mapType, const char *name);
    /* Writes a point's value in that map into value; non-zero when the point has one. */
    int32_t (*pointVertexMapValue)(EditState state, ElementId point, float *value);
    /* Text of the polygon's tag of the given four-character type (borrowed, read until the activation
     * returns), or null when it has none: for the module a polygon without that name or colour. */
    const char *(*polygonTag)(EditState state, ElementId polygon, uint32_t tagType);
    /* Selects (1) or deselects (0) a point; takes effect when the session is kept. Result: error code. */
    int32_t (*selectPoint)(EditState state, ElementId point, int32_t select);
    /* Selects (1) or deselects (0) a polygon; takes effect when the session is kept. Result: error code. */
    int32_t (*selectPolygon)(EditState state, ElementId polygon, int32_t select);
    /* Writes a point's value in the chosen map as one polygon has it into value; non-zero when it has one. */
    int32_t (*pointPolygonVertexMapValue)(EditState state, ElementId point, ElementId polygon, float *value);
    /* Writes a point's value in the chosen map as the polygon sees it (its own, else the point's); non-zero
     * when there is one. */
    int32_t (*evaluatePointVertexMap)(EditState state, ElementId point, ElementId polygon, float *value);
    /* Sets a point's value as one polygon has it in the named vertex map; result: error code. */
    int32_t (*setPointPolygonVertexMap)(EditState state, ElementId point, ElementId polygon, uint32_t mapType,
                                        const char *name, int32_t dimension, float *value);
    /* Number of edges in the layer scope, only the selected ones with COUNT_MODE_SELECTED: the resizer's
     * selected count in edges mode. */
    int32_t (*countEdges)(EditState state, int32_t layerScope, int32_t mode);
    /* Calls callback(data, info) for every edge of the layer scope; result: the host's error code. */
    int32_t (*scanEdges)(EditState state, EdgeScanCallback callback, void *data, int32_t layerScope);
    /* The edge's record (the host's), or null for an id that names no edge. */
    EdgeInfo *(*edgeInfo)(EditState state, ElementId edge);
    /* Selects (1) or deselects (0) an edge; takes effect when the session is kept. Result: error code. */
    int32_t (*selectEdge)(EditState state, ElementId edge, int32_t select);
    /* Sets *polygons to the list (the host's) of the polygons along the edge; their number. */
    int32_t (*edgePolygons)(EditState state, ElementId edge, const ElementId **polygons);
    /* One end of the edge, or null. */
    ElementId (*edgeFirstPoint)(EditState state, ElementId edge);
    /* The other end, or null. */
    ElementId (*edgeSecondPoint)(EditState state, ElementId edge);
    /* The edge between the two points, or null when no polygon joins them. */
    ElementId (*edgeBetweenPoints)(EditState state, ElementId first, ElementId second);
    /* Turns the edge between two triangles to join their other points. */
    void (*flipEdge)(EditState state, ElementId edge);
    /* Writes where the point is into position. */
    void (*pointPosition)(EditState state, ElementId point, double position[3]);
    /* Sets *edges to the list (the host's) of the edges at the point; their number. */
    int32_t (*pointEdges)(EditState state, ElementId point, const ElementId **edges);
    /* The polygon's type, a four-character code; 0 for an id that names no polygon. */
    uint32_t (*polygonType)(EditState state, ElementId polygon);
    /* Sets *points to the polygon's vertex list (the host's); their number. */
    int32_t (*polygonPoints)(EditState state, ElementId polygon, const ElementId **points);
    /* Flags word of a point: ELEMENT_SELECTED, ELEMENT_DELETED. */
    int32_t (*pointFlags)(EditState state, ElementId point);
    /* Flags word of an edge. */
    int32_t (*edgeFlags)(EditState state, ElementId edge);
    /* Flags word of a polygon, ELEMENT_SELECTED when selected; the module reads that bit alone. */
    int32_t (*polygonFlags)(EditState state, ElementId polygon);
    /* The point's data area of the size beginEdit asked for (the module's to use until the session ends), or
     * null when it asked for none. */
    void *(*pointData)(EditState state, ElementId point);
    /* The edge's data area, as pointData (beginEditWithEdges asks for its size). */
    void *(*edgeData)(EditState state, ElementId edge);
    /* The polygon's data area, as pointData. */
    void *(*polygonData)(EditState state, ElementId polygon);
    /* Calls callback(data, id) for the points of the layer scope; only selected ones when selectedOnly is 1. */
    int32_t (*fastScanPoints)(EditState state, FastScanCallback callback, void *data, int32_t layerScope,
                              int32_t selectedOnly);
    /* Calls callback(data, id) for the edges of the layer scope; only selected ones when selectedOnly is 1. */
    int32_t (*fastScanEdges)(EditState state, FastScanCallback callback, void *data, int32_t layerScope,
                             int32_t selectedOnly);
    /* Calls callback(data, id) for the polygons of the layer scope; only selected ones when selectedOnly is 1. */
    int32_t (*fastScanPolygons)(EditState state, FastScanCallback callback, void *data, int32_t layerScope,
                                int32_t selectedOnly);
    /* Number (from 1) of the point's layer. */
    int32_t (*pointLayer)(EditState state, ElementId point);
    /* Number of the edge's layer. */
    int32_t (*edgeLayer)(EditState state, ElementId edge);
    /* Number of the polygon's layer. */
    int32_t (*polygonLayer)(EditState state, ElementId polygon);
    /* Chooses the layer new elements go to, by number (a foreground layer); the number, or 0 when it refuses. */
    int32_t (*setLayer)(EditState state, int32_t layerNumber);
    /* Moves new elements on to the next foreground layer; its number, or 0 after the last. */
    int32_t (*nextLayer)(EditState state);
    /* Non-zero when the point was added in this session. */
    int32_t (*pointIsNew)(EditState state, ElementId point);
    /* Non-zero when the edge came with a polygon added in this session. */
    int32_t (*edgeIsNew)(EditState state, ElementId edge);
    /* Non-zero when the polygon was added in this session. */
    int32_t (*polygonIsNew)(EditState state, ElementId polygon);
    /* An iterator over the points of the layer scope (only the selected ones when selectedOnly is 1), the
     * host's until its destroy; null when none can be made. */
    ElementIterator *(*pointIterator)(EditState state, int32_t layerScope, int32_t selectedOnly);
    /* An iterator over the edges, as pointIterator. */
    ElementIterator *(*edgeIterator)(EditState state, int32_t layerScope, int32_t selectedOnly);
    /* An iterator over the polygons, as pointIterator. */
    ElementIterator *(*polygonIterator)(EditState state, int32_t layerScope, int32_t selectedOnly);
    /* Chooses the named vertex map of the type and dimension to read and write, making it when it is not
     * there; its handle, or null. */
    void *(*chooseVertexMap)(EditState state, const char *name, uint32_t mapType, int32_t dimension);
    /* Non-zero when the object has the named vertex map of the type. */
    int32_t (*vertexMapExists)(EditState state, const char *name, uint32_t mapType);
    /* The dimension of the chosen vertex map; 0 when none is chosen. */
    uint32_t (*vertexMapDimension)(EditState state);
    /* Sets a point's value (as the polygon has it, when polygon is not null) in the chosen map. */
    void (*setVertexMapValue)(EditState state, ElementId point, ElementId polygon, const float *value);
    /* Sets it per point, or per polygon where the point's own value differs. */
    void (*setVertexMapValueIdeal)(EditState state, ElementId point, ElementId polygon, const float *value);
    /* Renames the chosen map (name copied). */
    void (*renameVertexMap)(EditState state, const char *name);
    /* Removes the chosen map. */
    void (*removeVertexMap)(EditState state);
    /* The polygon's surface name (the host's, read until the activation returns), or null for none. */
    const char *(*polygonSurface)(EditState state, ElementId polygon);
    /* Changes a polygon's type to the four-character code; result: error code. */
    int32_t (*setPolygonType)(EditState state, ElementId polygon, uint32_t type);
    /* The polygon's smoothing groups (the host's list), or null. */
    const int32_t *(*polygonSmoothingGroups)(EditState state, ElementId polygon);
    /* Sets a polygon's smoothing groups from groupCount numbers; result: error code. */
    int32_t (*setPolygonSmoothingGroups)(EditState state, ElementId polygon, int32_t *groups, int32_t groupCount);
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
/* The members other modules call, and where each older release ends the record. */
HOST_STATIC_ASSERT(offsetof(EditSession, pointInfo) == 56, "the info reads at 56");
HOST_STATIC_ASSERT(offsetof(EditSession, addPoint) == 80, "the geometry edits at 80");
HOST_STATIC_ASSERT(offsetof(EditSession, pointPolygonVertexMapValue) == 256, "the per-polygon map reads at 256");
HOST_STATIC_ASSERT(offsetof(EditSession, pointPosition) == 352, "pointPosition at 352");
HOST_STATIC_ASSERT(offsetof(EditSession, pointIterator) == 520, "the iterators at 520");
HOST_STATIC_ASSERT(offsetof(EditSession, chooseVertexMap) == 544, "the records before 9.6 end at 544");
HOST_STATIC_ASSERT(offsetof(EditSession, polygonSurface) == 600, "the records before 11 end at 600");
HOST_STATIC_ASSERT(sizeof(EditSession) == 632, "EditSession is 632 bytes in the newest release");

#ifdef __cplusplus
}
#endif

#endif

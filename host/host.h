/*
 * The host records the module sees.
 *
 * Everything the module knows of the modelling host goes through this one
 * header: the records it exports for the host to read (the module descriptor,
 * its server list and tag lists), the function the host calls to run a
 * command, and the service records the module asks the host for by name.
 *
 * Every record is laid out exactly as the host lays it out on 64-bit Windows,
 * where the host runs: member for member, with the host's widths and
 * alignment, so that the module reads the host's own function pointers and
 * writes what the host reads. Members the module never calls are declared
 * all the same, as slots of their width named for what they are, so that the
 * members after them sit at the host's offsets. The static_asserts at the end
 * pin every offset the module reads or writes and every size the host reads
 * or the module allocates. Only fixed-width types are used where the host's
 * own type has a width that differs between Windows and Linux (the host's
 * long is 32 bits), so both builds agree.
 *
 * The host's records grew over its releases by appending members only. The
 * module calls nothing that its oldest supported release lacks on a host of
 * that release (host/host_version.h decides which host has what): a newer
 * record is never shorter where the module reads it.
 *
 * Texts are zero-terminated 8-bit strings. A text the host hands out is
 * borrowed: it stays readable until the activation function returns and is
 * never freed by the module. Records the host hands out stay the host's.
 */
#ifndef WEXTOOLS_HOST_HOST_H
#define WEXTOOLS_HOST_HOST_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A member of a host record that the module never calls. Declared only for
 * its width; the module must not call through it. */
typedef void (*HostFunction)(void);

/* ---------------------------------------------------------------------------
 * Module registration: what the host reads from the exported descriptor.
 * ------------------------------------------------------------------------- */

#define MODULE_SYNC_VALUE 0x04121994u /* first word of every descriptor */
#define MODULE_VERSION 3u             /* descriptor version the host expects */
#define MODULE_MACHINE_TYPE 0x300u    /* machine type of a 64-bit Windows module */

#define TAG_CODE_GROUP 0x00020000u     /* tag: command group the command is listed under */
#define TAG_CODE_SELECTION 0x00050000u /* tag: what kind of selection the command works on */

typedef struct CommandInterface CommandInterface;

/* Looks up a host service by name; use code 0 (for the length of this
 * activation) always. Returns the service record (owned by the host, valid
 * for the activation) or null when the host has no such service.
 * "Product Info" returns the product word itself, not a record. */
typedef void *(*GlobalLookup)(const char *name, int32_t useCode);

/* Runs one command. Called once per use, on the host's thread. The version
 * and server data are the host's and are not read; commands is the host's
 * "CommandSequence" record. Returns 0 (done, nothing to do, cancelled, or a
 * problem already shown to the user) or 2 (a host service or edit session
 * the command needs was not available). */
typedef int32_t (*ActivationFunction)(int32_t version, GlobalLookup globalLookup, CommandInterface *commands,
                                      void *serverData);

/* Activation results: the only two a command gives. */
#define RESULT_DONE 0        /* done, nothing to do, cancelled, or a problem already shown */
#define RESULT_UNAVAILABLE 2 /* a host service or edit session the command needs was missing */

/* Start-up: takes nothing, returns a non-null token (not an address). */
typedef void *(*StartupFunction)(void);

/* Shut-down: receives the start-up token, releases nothing. */
typedef void (*ShutdownFunction)(void *token);

/* Lays out the host's ServerTagInfo: one pair of a server's tag list; the
 * list ends with null text and code 0. */
typedef struct ServerTag {
    const char *text; /* tag text, a constant of the module; null ends the list */
    uint32_t code;    /* TAG_CODE_GROUP or TAG_CODE_SELECTION; 0 ends the list */
    uint32_t gap;     /* alignment gap, always 0 */
} ServerTag;

/* Lays out the host's ServerRecord: one row of the server list; the list
 * ends with a row of four nulls. */
typedef struct ServerEntry {
    const char *className;       /* plug-in class, "CommandSequence" for every command */
    const char *commandName;     /* the name users invoke the command by */
    ActivationFunction activate; /* what the host calls to run the command */
    const ServerTag *tags;       /* first pair of the command's tag list */
} ServerEntry;

/* Lays out the host's ModuleDescriptor: the record the module exports as
 * _mod_descrip. */
typedef struct ModuleDescriptor {
    uint32_t syncValue;         /* MODULE_SYNC_VALUE */
    uint32_t version;           /* MODULE_VERSION */
    uint32_t machineType;       /* MODULE_MACHINE_TYPE */
    uint32_t gap;               /* alignment gap, always 0 */
    StartupFunction startup;    /* called once after loading */
    ShutdownFunction shutdown;  /* called once before unloading, with the start-up token */
    const ServerEntry *servers; /* first row of the server list */
} ModuleDescriptor;

/* ---------------------------------------------------------------------------
 * Elements and what the host's scans hand over.
 * ------------------------------------------------------------------------- */

/* Opaque handle of one point, polygon or edge; given by the host, only handed back. */
typedef struct HostElement *ElementId;

#define ELEMENT_SELECTED 0x1 /* bit 0 of an element's flags word */

#define LAYER_SCOPE_FOREGROUND 1      /* layer scope: the foreground layers */
#define COUNT_MODE_SELECTED 1         /* count mode: only the selected elements */
#define EDIT_OPTIONS_SELECTION 0x8002 /* beginEdit options: change the selection directly */
#define FINISH_KEEP 0                 /* finishEdit code: keep the changes made */
#define FINISH_DISCARD 4              /* finishEdit code: drop them (read-only passes) */

/* Selection modes as the state query gives them. */
#define SELECTION_MODE_POINTS 0
#define SELECTION_MODE_POLYGONS 1
#define SELECTION_MODE_VOLUME 2
#define SELECTION_MODE_EDGES 3

/* Four-character codes, first character in the most significant byte. */
#define FOUR_CC(a, b, c, d) (((uint32_t)(a) << 24) | ((uint32_t)(b) << 16) | ((uint32_t)(c) << 8) | (uint32_t)(d))
#define TAG_SURFACE FOUR_CC('S', 'U', 'R', 'F') /* 0x53555246 */
#define TAG_PART FOUR_CC('P', 'A', 'R', 'T')    /* 0x50415254 */
#define TAG_COLOR FOUR_CC('C', 'O', 'L', 'R')   /* 0x434F4C52 */

/* Lays out the host's EDPointInfo: what a classic point scan hands its
 * callback. Owned by the host, valid only during the callback. The module
 * reads id and flags, which every release has; older releases end the record
 * after vertexMapValue, so nothing past flags is read. */
typedef struct PointInfo {
    ElementId id;           /* the point */
    void *userData;         /* the host's per-point data area; null, none is asked for */
    int32_t layer;          /* number of the point's layer */
    int32_t flags;          /* ELEMENT_SELECTED when selected */
    double position[3];     /* x, y, z */
    float *vertexMapValue;  /* value in the current vertex map, or null */
    int32_t edgeCount;      /* number of edges at the point */
    const ElementId *edges; /* those edges */
    void *mesh;             /* the mesh the point belongs to */
} PointInfo;

/* Lays out the host's EDPolygonInfo: what a classic polygon scan hands its
 * callback. Owned by the host, valid only during the callback. The module
 * reads id, flags, vertexCount, vertices and surface, which every release
 * has (the oldest record ends after surface). */
typedef struct PolygonInfo {
    ElementId id;              /* the polygon */
    void *userData;            /* the host's per-polygon data area; null, none is asked for */
    int32_t layer;             /* number of the polygon's layer */
    int32_t flags;             /* ELEMENT_SELECTED when selected */
    int32_t vertexCount;       /* number of vertices */
    const ElementId *vertices; /* vertex ids in order */
    const char *surface;       /* surface name (borrowed), or null */
    uint32_t type;             /* polygon type, a four-character code */
    int32_t typeFlags;         /* flags of the type */
    uint32_t smoothingGroups;  /* smoothing group bits */
    void *mesh;                /* the mesh the polygon belongs to */
} PolygonInfo;

/* Lays out the host's EDEdgeInfo: what a classic edge scan hands its
 * callback. Owned by the host, valid only during the callback. The module
 * reads id and flags. */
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

/* Classic scan callbacks: data as given to the scan, the element's info.
 * Return 0 to go on; any other value ends the scan, which gives it back. */
typedef int32_t (*PointScanCallback)(void *data, const PointInfo *info);
typedef int32_t (*PolygonScanCallback)(void *data, const PolygonInfo *info);
typedef int32_t (*EdgeScanCallback)(void *data, const EdgeInfo *info);

/* Fast scan callback: data as given to the scan, the element's id. Returns 0 to go on. */
typedef int32_t (*FastScanCallback)(void *data, ElementId id);

/* ---------------------------------------------------------------------------
 * Edit sessions.
 * ------------------------------------------------------------------------- */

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

/* ---------------------------------------------------------------------------
 * Command interface.
 * ------------------------------------------------------------------------- */

/* The host's selection commands, looked up by name; each takes "SET" or
 * "CLEAR" first. */
#define HOST_COMMAND_SELECT_POINTS "SEL_POINT"
#define HOST_COMMAND_SELECT_POLYGONS "SEL_POLYGON"
#define HOST_COMMAND_SELECT_EDGES "SEL_EDGE"

#define HOST_VALUE_STRING 1 /* HostValue type: a text */

/* Lays out the host's DynaValue, a 40-byte union, in its string form: one
 * argument or result of a host command. An array of them is read with this
 * stride. */
typedef struct HostValue {
    int32_t type;           /* HOST_VALUE_STRING */
    int32_t gap;            /* alignment gap, 0 */
    const char *text;       /* the argument's text (the caller's), or null for an absent argument */
    int32_t bufferLength;   /* 0: text is read only, never written */
    int32_t gap2;           /* alignment gap, 0 */
    uint64_t otherForms[2]; /* room for the union's larger forms; 0 */
} HostValue;

/* A string argument: the text (or null, an absent argument), read only. */
static inline HostValue hostString(const char *text)
{
    HostValue value = {HOST_VALUE_STRING, 0, text, 0, 0, {0, 0}};
    return value;
}

typedef struct CommandHandleTag *CommandHandle; /* opaque; owned by the host */

#define COMMAND_SELECTION_MODE_USER 1 /* executeCommand: act on the user's selection */

/* Lays out the host's LWModCommand: the record that comes with every
 * activation. The module reads handle, lookupCommand, executeCommand and
 * beginEdit, which the oldest release has; older releases end the record
 * after beginEdit. */
struct CommandInterface {
    CommandHandle handle; /* passed first to lookupCommand and executeCommand */
    const char *argument; /* the text the command was invoked with; not read */
    /* Command code of a host command by name; passed on unchecked (a name the host does not know gives a
     * code that runs nothing). */
    int32_t (*lookupCommand)(CommandHandle handle, const char *name);
    /* Runs a host command with argumentCount arguments (read during the call only), selectionMode
     * COMMAND_SELECTION_MODE_USER and no result record; it has taken effect on return. The result, the host's
     * error code, is not read. */
    int32_t (*executeCommand)(CommandHandle handle, int32_t code, int32_t argumentCount, const HostValue *arguments,
                              int32_t selectionMode, HostValue *result);
    /* Opens an edit session (0, 0, EDIT_OPTIONS_SELECTION); null when none can be had, and the command then
     * returns RESULT_UNAVAILABLE (having changed nothing, but for the irregular finder's cleared selection).
     * At most one is open. Takes no handle: the host knows the activation it runs. */
    EditSession *(*beginEdit)(int32_t pointDataSize, int32_t polygonDataSize, int32_t options);
    HostFunction evaluate;           /* runs a command given as one line of text */
    HostFunction beginUndoGroup;     /* starts a group of changes undone as one */
    HostFunction endUndoGroup;       /* ends it */
    HostFunction beginEditWithEdges; /* opens an edit session with per-edge data areas */
};

/* ---------------------------------------------------------------------------
 * Global services asked for by name. These tables carry no handle: the host
 * knows the activation it serves.
 * ------------------------------------------------------------------------- */

#define GLOBAL_PRODUCT_INFO "Product Info"
#define GLOBAL_STATE_QUERY "LWM: State Query 3"
#define GLOBAL_MESSAGES "Info Messages 2"
#define GLOBAL_PANEL_SERVICES "LWPanelServices"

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
     * _VOLUME or _EDGES. */
    int32_t (*selectionMode)(int32_t setting);
    HostFunction vertexMapName; /* name of a current vertex map */
} StateQuery;

/* Lays out the host's LWMessageFuncs as "Info Messages 2" gives it. Texts
 * are read during the call only; detail, the second line, may be null. */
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

/* ---------------------------------------------------------------------------
 * Panel services, "LWPanelServices".
 * ------------------------------------------------------------------------- */

typedef struct HostPanel *PanelHandle; /* opaque; owned by the host until destroyPanel */
typedef struct PanelControl PanelControl;

#define CONTROL_VALUE_INTEGER 2 /* ControlValue type: integer (also used to carry a pointer) */

/* A control attribute's value, read or written through a control. The
 * host's value union (LWValue) is 40 bytes; the module gives 48, of which
 * it uses the first 16, so that the host never writes beyond it. */
typedef struct ControlValue {
    int32_t type;             /* CONTROL_VALUE_INTEGER */
    int32_t integer;          /* integer attributes */
    void *pointer;            /* user data and handlers */
    uint8_t hostReserved[32]; /* the host's other forms; not used by the module */
} ControlValue;

#define CONTROL_DESC_NUMBER 2 /* ControlDescription type of a "NumControl" */
#define CONTROL_DESC_TEXT 12  /* ControlDescription type of a "TextControl" */

/* Lays out the host's control description union (LWPanControlDesc), 56
 * bytes in its largest release, in its text form: what addPanelControl needs
 * to make a control; read during the call only. */
typedef struct ControlDescription {
    int32_t type;                 /* CONTROL_DESC_NUMBER or CONTROL_DESC_TEXT */
    int32_t gap;                  /* alignment gap, 0 */
    const char *const *textLines; /* CONTROL_DESC_TEXT: null-terminated list of lines; unused otherwise */
    uint64_t otherForms[5];       /* room for the union's larger forms; 0 */
} ControlDescription;

/* Panel attribute codes for setPanelAttribute. */
#define PANEL_X 0            /* value: address of an int32 */
#define PANEL_Y 1            /* value: address of an int32 */
#define PANEL_WIDTH 2        /* value: address of an int32 */
#define PANEL_HEIGHT 3       /* value: address of an int32 */
#define PANEL_OPEN_HANDLER 9 /* value: a PanelOpenHandler */
#define PANEL_USER_DATA 12   /* value: the pointer itself */
#define PANEL_KEY_HANDLER 13 /* value: a PanelKeyHandler */

/* Control attribute codes, always through a ControlValue of CONTROL_VALUE_INTEGER. */
#define CONTROL_X 0              /* integer */
#define CONTROL_Y 1              /* integer */
#define CONTROL_NUMBER 4         /* integer: the value of a number field */
#define CONTROL_EVENT_HANDLER 14 /* pointer: a ControlEventHandler */
#define CONTROL_USER_DATA 16     /* pointer */
#define CONTROL_TAB_STATE 21     /* integer: set to 0 when Tab is pressed; activates the field, the host's business */

#define PANEL_OPEN_MODAL 3 /* openPanel flags: wait until closed, with OK and Cancel */

/* Open handler: the panel and the panel's user data. */
typedef void (*PanelOpenHandler)(PanelHandle panel, void *userData);
/* Key handler: the panel, its user data and the key code; returns 1 when it
 * handled the key (hosts that expect no result ignore it). */
typedef int32_t (*PanelKeyHandler)(PanelHandle panel, void *userData, uint16_t key);
/* Event handler of a control: the control and the control's user data. */
typedef void (*ControlEventHandler)(PanelControl *control, void *userData);

/* Lays out the host's LWControl: one control on a panel; owned by the
 * host, gone with its panel. The control itself is the handle passed first. */
struct PanelControl {
    HostFunction drawControl; /* redraws the control */
    /* Reads one attribute of the control into value. */
    void (*getControlAttribute)(PanelControl *control, int32_t code, ControlValue *value);
    /* Writes one attribute of the control from value (read during the call only). */
    void (*setControlAttribute)(PanelControl *control, int32_t code, ControlValue *value);
    void *hostData; /* the host's; not used by the module */
};

/* Lays out the host's LWPanelFuncs as "LWPanelServices" gives it; the module
 * writes its userData and globalLookup fields. */
typedef struct PanelServices {
    /* A new panel with the title (copied by the host); reserved is 0. Null when none can be made, and the
     * dialog then ends as if cancelled. */
    PanelHandle (*createPanel)(const char *title, void *reserved);
    /* Destroys the panel and its controls; once for every panel created. */
    void (*destroyPanel)(PanelHandle panel);
    /* Shows the panel and returns when it closes: non-zero when the user accepted (the module then reads the
     * number field), 0 otherwise (cancelled: nothing is changed). The handlers run within this call. */
    int32_t (*openPanel)(PanelHandle panel, int32_t flags);
    HostFunction handlePanelInput; /* processes input of a panel opened without waiting */
    HostFunction drawPanel;        /* redraws a panel */
    /* Closes the open panel, so that openPanel returns. */
    void (*closePanel)(PanelHandle panel);
    HostFunction getPanelAttribute; /* reads a panel attribute */
    /* Sets one panel attribute (PANEL_*); value as the code says. */
    void (*setPanelAttribute)(PanelHandle panel, int32_t code, void *value);
    /* Adds a control of the named type ("NumControl", "TextControl") with a label (copied); null when it
     * cannot, and the dialog then destroys the panel and ends as if cancelled. The description is read during
     * the call only. */
    PanelControl *(*addPanelControl)(PanelHandle panel, const char *typeName, ControlDescription *description,
                                     const char *label);
    HostFunction nextControl;  /* walks a panel's controls */
    const void *drawFunctions; /* the host's drawing table; not used by the module */
    void *userData;            /* the module's: its dialog state while a panel exists */
    GlobalLookup globalLookup; /* the module's: its global lookup function */
} PanelServices;

/* ---------------------------------------------------------------------------
 * Layouts the host relies on, for 64-bit Windows (and the same elsewhere).
 * ------------------------------------------------------------------------- */

#ifdef __cplusplus
#define HOST_STATIC_ASSERT(condition, message) static_assert(condition, message)
#else
#define HOST_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif

HOST_STATIC_ASSERT(sizeof(void *) == 8, "the host loads 64-bit modules only");
HOST_STATIC_ASSERT(sizeof(HostFunction) == 8, "a host function slot is a pointer");

/* What the host reads from the module. */
HOST_STATIC_ASSERT(sizeof(ModuleDescriptor) == 40, "ModuleDescriptor is 40 bytes");
HOST_STATIC_ASSERT(offsetof(ModuleDescriptor, syncValue) == 0, "sync value at 0");
HOST_STATIC_ASSERT(offsetof(ModuleDescriptor, version) == 4, "version at 4");
HOST_STATIC_ASSERT(offsetof(ModuleDescriptor, machineType) == 8, "machine type at 8");
HOST_STATIC_ASSERT(offsetof(ModuleDescriptor, gap) == 12, "gap at 12");
HOST_STATIC_ASSERT(offsetof(ModuleDescriptor, startup) == 16, "start-up at 16");
HOST_STATIC_ASSERT(offsetof(ModuleDescriptor, shutdown) == 24, "shut-down at 24");
HOST_STATIC_ASSERT(offsetof(ModuleDescriptor, servers) == 32, "server list at 32");
HOST_STATIC_ASSERT(sizeof(ServerEntry) == 32, "ServerEntry is 32 bytes");
HOST_STATIC_ASSERT(offsetof(ServerEntry, className) == 0, "class name at 0");
HOST_STATIC_ASSERT(offsetof(ServerEntry, commandName) == 8, "command name at 8");
HOST_STATIC_ASSERT(offsetof(ServerEntry, activate) == 16, "activation at 16");
HOST_STATIC_ASSERT(offsetof(ServerEntry, tags) == 24, "tag list at 24");
HOST_STATIC_ASSERT(sizeof(ServerTag) == 16, "ServerTag is 16 bytes");
HOST_STATIC_ASSERT(offsetof(ServerTag, text) == 0, "tag text at 0");
HOST_STATIC_ASSERT(offsetof(ServerTag, code) == 8, "tag code at 8");
HOST_STATIC_ASSERT(offsetof(ServerTag, gap) == 12, "tag gap at 12");

/* The command record: the module reads its first 40 bytes. */
HOST_STATIC_ASSERT(offsetof(CommandInterface, handle) == 0, "command handle at 0");
HOST_STATIC_ASSERT(offsetof(CommandInterface, argument) == 8, "command argument at 8");
HOST_STATIC_ASSERT(offsetof(CommandInterface, lookupCommand) == 16, "lookupCommand at 16");
HOST_STATIC_ASSERT(offsetof(CommandInterface, executeCommand) == 24, "executeCommand at 24");
HOST_STATIC_ASSERT(offsetof(CommandInterface, beginEdit) == 32, "beginEdit at 32");
HOST_STATIC_ASSERT(sizeof(CommandInterface) == 72, "CommandInterface is 72 bytes in the newest release");

/* Command arguments: the host reads an array with a 40-byte stride. */
HOST_STATIC_ASSERT(sizeof(HostValue) == 40, "HostValue is the 40-byte value union");
HOST_STATIC_ASSERT(offsetof(HostValue, type) == 0, "value type at 0");
HOST_STATIC_ASSERT(offsetof(HostValue, text) == 8, "string text at 8");
HOST_STATIC_ASSERT(offsetof(HostValue, bufferLength) == 16, "string buffer length at 16");

/* The edit session: the members the module calls, at the host's offsets. */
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

/* What the scans hand over: the members the module reads. */
HOST_STATIC_ASSERT(offsetof(PointInfo, id) == 0 && offsetof(PointInfo, flags) == 20, "point id 0, flags 20");
HOST_STATIC_ASSERT(sizeof(PointInfo) == 80, "PointInfo is 80 bytes in the newest release");
HOST_STATIC_ASSERT(offsetof(PolygonInfo, id) == 0 && offsetof(PolygonInfo, flags) == 20, "polygon id 0, flags 20");
HOST_STATIC_ASSERT(offsetof(PolygonInfo, vertexCount) == 24, "vertex count at 24");
HOST_STATIC_ASSERT(offsetof(PolygonInfo, vertices) == 32, "vertex list at 32");
HOST_STATIC_ASSERT(offsetof(PolygonInfo, surface) == 40, "surface name at 40");
HOST_STATIC_ASSERT(offsetof(PolygonInfo, type) == 48, "polygon type at 48, 32 bits");
HOST_STATIC_ASSERT(sizeof(PolygonInfo) == 72, "PolygonInfo is 72 bytes in the newest release");
HOST_STATIC_ASSERT(offsetof(EdgeInfo, id) == 0 && offsetof(EdgeInfo, flags) == 20, "edge id 0, flags 20");
HOST_STATIC_ASSERT(sizeof(EdgeInfo) == 64, "EdgeInfo is 64 bytes in the newest release");

/* The global services: the members the module calls. */
HOST_STATIC_ASSERT(offsetof(StateQuery, selectionMode) == 48, "the setting query at 48");
HOST_STATIC_ASSERT(sizeof(StateQuery) == 64, "\"LWM: State Query 3\" is 64 bytes");
HOST_STATIC_ASSERT(offsetof(MessageService, info) == 0, "info at 0");
HOST_STATIC_ASSERT(offsetof(MessageService, error) == 8, "error at 8");
HOST_STATIC_ASSERT(offsetof(MessageService, warning) == 16, "warning at 16");
HOST_STATIC_ASSERT(sizeof(MessageService) == 56, "\"Info Messages 2\" is 56 bytes");

/* Panels: the members the module calls or writes, and what it allocates. */
HOST_STATIC_ASSERT(offsetof(PanelServices, createPanel) == 0, "createPanel at 0");
HOST_STATIC_ASSERT(offsetof(PanelServices, destroyPanel) == 8, "destroyPanel at 8");
HOST_STATIC_ASSERT(offsetof(PanelServices, openPanel) == 16, "openPanel at 16");
HOST_STATIC_ASSERT(offsetof(PanelServices, closePanel) == 40, "closePanel at 40");
HOST_STATIC_ASSERT(offsetof(PanelServices, setPanelAttribute) == 56, "setPanelAttribute at 56");
HOST_STATIC_ASSERT(offsetof(PanelServices, addPanelControl) == 64, "addPanelControl at 64");
HOST_STATIC_ASSERT(offsetof(PanelServices, userData) == 88, "panel user data at 88");
HOST_STATIC_ASSERT(offsetof(PanelServices, globalLookup) == 96, "panel global lookup at 96");
HOST_STATIC_ASSERT(sizeof(PanelServices) == 104, "\"LWPanelServices\" is 104 bytes");
HOST_STATIC_ASSERT(offsetof(PanelControl, getControlAttribute) == 8, "control get at 8");
HOST_STATIC_ASSERT(offsetof(PanelControl, setControlAttribute) == 16, "control set at 16");
HOST_STATIC_ASSERT(sizeof(PanelControl) == 32, "PanelControl is 32 bytes");
HOST_STATIC_ASSERT(sizeof(ControlValue) == 48, "ControlValue: 48 bytes given for the host's 40");
HOST_STATIC_ASSERT(offsetof(ControlValue, type) == 0, "value type at 0");
HOST_STATIC_ASSERT(offsetof(ControlValue, integer) == 4, "integer value at 4");
HOST_STATIC_ASSERT(offsetof(ControlValue, pointer) == 8, "pointer value at 8");
HOST_STATIC_ASSERT(sizeof(ControlDescription) == 56, "ControlDescription is the 56-byte description union");
HOST_STATIC_ASSERT(offsetof(ControlDescription, type) == 0, "description type at 0");
HOST_STATIC_ASSERT(offsetof(ControlDescription, textLines) == 8, "description text lines at 8");

#ifdef __cplusplus
}
#endif

#endif

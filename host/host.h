/*
 * The host records the module sees.
 *
 * Everything the module knows of the modelling host goes through this one
 * header: the records it exports for the host to read (the module descriptor,
 * its server list and tag lists), the function the host calls to run a
 * command, and the service records the module asks the host for by name.
 * All records are plain C: structs of data and function pointers, the
 * record's own handle passed first to each operation, no ownership transfer
 * unless a comment says so.
 *
 * Layouts the host reads byte for byte (ModuleDescriptor, ServerEntry,
 * ServerTag, ControlValue, ControlDescription) are pinned by the
 * static_asserts at the end. Every other layout here is the project's own:
 * written once, in this file, and nowhere else.
 *
 * Texts are zero-terminated 8-bit strings. A text the host hands out is
 * borrowed: it stays readable until the activation function returns and is
 * never freed by the module.
 */
#ifndef WEXTOOLS_HOST_HOST_H
#define WEXTOOLS_HOST_HOST_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------
 * Module registration: what the host reads from the exported descriptor.
 * ------------------------------------------------------------------------- */

#define MODULE_SYNC_VALUE 0x04121994u   /* first word of every descriptor */
#define MODULE_VERSION 3u               /* descriptor version the host expects */
#define MODULE_MACHINE_TYPE 0x300u      /* machine type of a 64-bit module */

#define TAG_CODE_GROUP 0x00020000u      /* tag: menu group the command is listed under */
#define TAG_CODE_SELECTION 0x00050000u  /* tag: what kind of selection the command works on */

typedef struct CommandInterface CommandInterface;

/* Looks up a host service by name; use code 0 always. Returns the service
 * record (owned by the host, valid for the activation) or null when the host
 * has no such service. "Product Info" returns the product word itself. */
typedef void *(*GlobalLookup)(const char *name, int32_t useCode);

/* Runs one command. Called once per use, on the host's thread. The version
 * and server data are the host's and are not read. Returns 0 (done, nothing
 * to do, cancelled, or a problem already shown to the user) or 2 (a host
 * service or edit session the command needs was not available). */
typedef int32_t (*ActivationFunction)(int32_t version, GlobalLookup globalLookup,
                                      CommandInterface *commands, void *serverData);

/* Start-up: takes nothing, returns a non-null token (not an address). */
typedef void *(*StartupFunction)(void);

/* Shut-down: receives the start-up token, releases nothing. */
typedef void (*ShutdownFunction)(void *token);

/* One pair of a server's tag list; the list ends with null text and code 0. */
typedef struct ServerTag {
    const char *text;   /* tag text, a constant of the module; null ends the list */
    uint32_t code;      /* TAG_CODE_GROUP or TAG_CODE_SELECTION; 0 ends the list */
    uint32_t gap;       /* alignment gap, always 0 */
} ServerTag;

/* One row of the server list; the list ends with a row of four nulls. */
typedef struct ServerEntry {
    const char *className;          /* plug-in class, "CommandSequence" for every command */
    const char *commandName;        /* the name users invoke the command by */
    ActivationFunction activate;    /* what the host calls to run the command */
    const ServerTag *tags;          /* first pair of the command's tag list */
} ServerEntry;

/* The record the module exports as _mod_descrip. */
typedef struct ModuleDescriptor {
    uint32_t syncValue;             /* MODULE_SYNC_VALUE */
    uint32_t version;               /* MODULE_VERSION */
    uint32_t machineType;           /* MODULE_MACHINE_TYPE */
    uint32_t gap;                   /* alignment gap, always 0 */
    StartupFunction startup;        /* called once after loading */
    ShutdownFunction shutdown;      /* called once before unloading, with the start-up token */
    const ServerEntry *servers;     /* first row of the server list */
} ModuleDescriptor;

/* ---------------------------------------------------------------------------
 * Command interface and edit sessions.
 * ------------------------------------------------------------------------- */

/* Opaque handle of one point, polygon or edge; given by the host, only handed back. */
typedef struct HostElement *ElementId;

#define ELEMENT_SELECTED 0x1u           /* bit 0 of an element's flags word */

#define LAYER_SCOPE_FOREGROUND 1        /* layer scope: the foreground layers */
#define COUNT_MODE_SELECTED 1           /* count mode: only the selected elements */
#define EDIT_OPTIONS_SELECTION 0x8002   /* beginEdit options: an edit session on the selection */
#define FINISH_KEEP 0                   /* finishEdit code: keep the changes made */
#define FINISH_DISCARD 4                /* finishEdit code: drop them (read-only passes) */

/* Selection modes as the state query gives them. */
#define SELECTION_MODE_POINTS 0
#define SELECTION_MODE_POLYGONS 1
#define SELECTION_MODE_VOLUME 2
#define SELECTION_MODE_EDGES 3

/* Four-character codes, first character in the most significant byte. */
#define FOUR_CC(a, b, c, d) \
    (((uint32_t)(a) << 24) | ((uint32_t)(b) << 16) | ((uint32_t)(c) << 8) | (uint32_t)(d))
#define TAG_SURFACE FOUR_CC('S', 'U', 'R', 'F')   /* 0x53555246 */
#define TAG_PART FOUR_CC('P', 'A', 'R', 'T')      /* 0x50415254 */
#define TAG_COLOR FOUR_CC('C', 'O', 'L', 'R')     /* 0x434F4C52 */

/* What a classic scan hands its callback for each element. Owned by the
 * host; valid only during the callback. */
typedef struct ElementInfo {
    ElementId id;               /* the element */
    uint32_t flags;             /* ELEMENT_SELECTED when selected */
    int32_t vertexCount;        /* polygons: number of vertices; edges: 2; points: 0 */
    const ElementId *vertices;  /* polygons: vertex ids in order; edges: the two end points; points: null */
    const char *surface;        /* polygons: surface name (borrowed), or null; others: null */
} ElementInfo;

/* Classic scan callback: data as given to the scan, the element's info. Returns 0 to go on. */
typedef int32_t (*ElementScanCallback)(void *data, const ElementInfo *info);

/* Fast scan callback: data as given to the scan, the element's id. Returns 0 to go on. */
typedef int32_t (*FastScanCallback)(void *data, ElementId id);

typedef struct EditSessionState *EditState; /* opaque; owned by the host */

/* An open edit session. The record and its state stay the host's; the
 * module ends every session exactly once with finishEdit. */
typedef struct EditSession {
    EditState state;    /* handle passed first to every operation below */
    /* Ends the session: FINISH_KEEP applies the selection changes, FINISH_DISCARD drops them; reserved is 0. */
    int32_t (*finishEdit)(EditState state, int32_t code, void *reserved);
    /* Number of points in the layer scope, only the selected ones with COUNT_MODE_SELECTED. */
    int32_t (*countPoints)(EditState state, int32_t layerScope, int32_t mode);
    /* Number of polygons in the layer scope, only the selected ones with COUNT_MODE_SELECTED. */
    int32_t (*countPolygons)(EditState state, int32_t layerScope, int32_t mode);
    /* Calls callback(data, info) for every point of the layer scope, in index order. */
    int32_t (*scanPoints)(EditState state, ElementScanCallback callback, void *data, int32_t layerScope);
    /* Calls callback(data, info) for every polygon of the layer scope, in index order. */
    int32_t (*scanPolygons)(EditState state, ElementScanCallback callback, void *data, int32_t layerScope);
    /* Text of the polygon's tag of the given four-character type (borrowed), or null when it has none. */
    const char *(*polygonTag)(EditState state, ElementId polygon, uint32_t tagType);
    /* Selects (1) or deselects (0) a point; takes effect when the session is kept. */
    int32_t (*selectPoint)(EditState state, ElementId point, int32_t select);
    /* Selects (1) or deselects (0) a polygon; takes effect when the session is kept. */
    int32_t (*selectPolygon)(EditState state, ElementId polygon, int32_t select);
    /* Number of edges in the layer scope, only the selected ones with COUNT_MODE_SELECTED. */
    int32_t (*countEdges)(EditState state, int32_t layerScope, int32_t mode);
    /* Calls callback(data, info) for every edge of the layer scope, in order of first appearance. */
    int32_t (*scanEdges)(EditState state, ElementScanCallback callback, void *data, int32_t layerScope);
    /* Selects (1) or deselects (0) an edge; takes effect when the session is kept. */
    int32_t (*selectEdge)(EditState state, ElementId edge, int32_t select);
    /* Flags word of a polygon, ELEMENT_SELECTED when selected. */
    uint32_t (*polygonFlags)(EditState state, ElementId polygon);
    /* Calls callback(data, id) for the points of the layer scope; only selected ones when selectedOnly is 1. */
    int32_t (*fastScanPoints)(EditState state, FastScanCallback callback, void *data, int32_t layerScope,
                              int32_t selectedOnly);
    /* Calls callback(data, id) for the edges of the layer scope; only selected ones when selectedOnly is 1. */
    int32_t (*fastScanEdges)(EditState state, FastScanCallback callback, void *data, int32_t layerScope,
                             int32_t selectedOnly);
    /* Calls callback(data, id) for the polygons of the layer scope; only selected ones when selectedOnly is 1. */
    int32_t (*fastScanPolygons)(EditState state, FastScanCallback callback, void *data, int32_t layerScope,
                                int32_t selectedOnly);
} EditSession;

#define HOST_VALUE_STRING 1     /* HostValue type: a text */

/* One argument of a host command. */
typedef struct HostValue {
    int32_t type;               /* HOST_VALUE_STRING */
    int32_t gap;                /* alignment gap, 0 */
    const char *text;           /* the argument's text (the caller's), or null for an absent argument */
} HostValue;

typedef struct CommandHandleTag *CommandHandle; /* opaque; owned by the host */

#define COMMAND_SELECTION_MODE_USER 1   /* executeCommand: act on the user's selection */

/* The record that comes with every activation. */
struct CommandInterface {
    CommandHandle handle;   /* passed first to lookupCommand and executeCommand */
    /* Command code of a host command by name; a name the host does not know gives a code that does nothing. */
    int32_t (*lookupCommand)(CommandHandle handle, const char *name);
    /* Runs a host command with argumentCount arguments (read during the call only); it has taken effect on return. */
    int32_t (*executeCommand)(CommandHandle handle, int32_t code, int32_t argumentCount,
                              const HostValue *arguments, int32_t selectionMode, HostValue *result);
    /* Opens an edit session (0, 0, EDIT_OPTIONS_SELECTION); null when none can be had. At most one is open. */
    EditSession *(*beginEdit)(int32_t pointDataSize, int32_t polygonDataSize, int32_t options);
};

/* ---------------------------------------------------------------------------
 * Global services asked for by name.
 * ------------------------------------------------------------------------- */

#define GLOBAL_PRODUCT_INFO "Product Info"
#define GLOBAL_STATE_QUERY "LWM: State Query 3"
#define GLOBAL_MESSAGES "Info Messages 2"
#define GLOBAL_PANEL_SERVICES "LWPanelServices"

typedef struct ServiceHandleTag *ServiceHandle; /* opaque; owned by the host */

/* "LWM: State Query 3". */
typedef struct StateQuery {
    ServiceHandle handle;   /* passed first to every operation */
    /* Current selection mode (query 0): SELECTION_MODE_POINTS, _POLYGONS, _VOLUME or _EDGES. */
    int32_t (*selectionMode)(ServiceHandle handle, int32_t query);
} StateQuery;

/* "Info Messages 2". Texts are read during the call only; detail may be null. */
typedef struct MessageService {
    ServiceHandle handle;   /* passed first to every operation */
    /* Shows an information message. */
    void (*info)(ServiceHandle handle, const char *text, const char *detail);
    /* Shows an error message. */
    void (*error)(ServiceHandle handle, const char *text, const char *detail);
    /* Shows a warning message. */
    void (*warning)(ServiceHandle handle, const char *text, const char *detail);
} MessageService;

/* ---------------------------------------------------------------------------
 * Panel services, "LWPanelServices".
 * ------------------------------------------------------------------------- */

typedef struct HostPanel *PanelHandle;  /* opaque; owned by the host until destroyPanel */
typedef struct PanelControl PanelControl;

#define CONTROL_VALUE_INTEGER 2 /* ControlValue type: integer (also used to carry a pointer) */

/* A control attribute's value, read or written through a control. */
typedef struct ControlValue {
    int32_t type;               /* CONTROL_VALUE_INTEGER */
    int32_t integer;            /* integer attributes */
    void *pointer;              /* user data and handlers */
    uint8_t hostReserved[32];   /* the host's; not used by the module */
} ControlValue;

#define CONTROL_DESC_NUMBER 2   /* ControlDescription type of a "NumControl" */
#define CONTROL_DESC_TEXT 12    /* ControlDescription type of a "TextControl" */

/* What addPanelControl needs to make a control; read during the call only. */
typedef struct ControlDescription {
    int32_t type;               /* CONTROL_DESC_NUMBER or CONTROL_DESC_TEXT */
    int32_t gap;                /* alignment gap, 0 */
    const char *const *textLines; /* CONTROL_DESC_TEXT: null-terminated list of lines; unused otherwise */
} ControlDescription;

/* Panel attribute codes for setPanelAttribute. */
#define PANEL_X 0               /* value: address of an int32 */
#define PANEL_Y 1               /* value: address of an int32 */
#define PANEL_WIDTH 2           /* value: address of an int32 */
#define PANEL_HEIGHT 3          /* value: address of an int32 */
#define PANEL_OPEN_HANDLER 9    /* value: a PanelOpenHandler */
#define PANEL_USER_DATA 12      /* value: the pointer itself */
#define PANEL_KEY_HANDLER 13    /* value: a PanelKeyHandler */

/* Control attribute codes, always through a ControlValue of CONTROL_VALUE_INTEGER. */
#define CONTROL_X 0             /* integer */
#define CONTROL_Y 1             /* integer */
#define CONTROL_NUMBER 4        /* integer: the value of a number field */
#define CONTROL_EVENT_HANDLER 14 /* pointer: a ControlEventHandler */
#define CONTROL_USER_DATA 16    /* pointer */
#define CONTROL_TAB_STATE 21    /* integer: set to 0 when Tab is pressed; its effect is the host's */

#define PANEL_OPEN_MODAL 3      /* openPanel flags: modal, with OK and Cancel */

/* Open handler: the panel and the panel's user data. */
typedef void (*PanelOpenHandler)(PanelHandle panel, void *userData);
/* Key handler: the panel, its user data and the key code; returns 1 when it handled the key. */
typedef int32_t (*PanelKeyHandler)(PanelHandle panel, void *userData, uint16_t key);
/* Event handler of a control: the control and the control's user data. */
typedef void (*ControlEventHandler)(PanelControl *control, void *userData);

/* One control on a panel; owned by the host, gone with its panel. */
struct PanelControl {
    void *hostData;         /* the host's; not used by the module */
    /* Reads one attribute of the control into value. */
    void (*getControlAttribute)(PanelControl *control, int32_t code, ControlValue *value);
    /* Writes one attribute of the control from value (read during the call only). */
    void (*setControlAttribute)(PanelControl *control, int32_t code, ControlValue *value);
};

/* The panel services record; the module writes its two last fields. */
typedef struct PanelServices {
    /* A new panel with the title (copied by the host); reserved is 0. Null when none can be made. */
    PanelHandle (*createPanel)(const char *title, void *reserved);
    /* Destroys the panel and its controls; once for every panel created. */
    void (*destroyPanel)(PanelHandle panel);
    /* Shows the panel and returns when it closes: non-zero when the user accepted, 0 otherwise. */
    int32_t (*openPanel)(PanelHandle panel, int32_t flags);
    /* Closes the open panel, so that openPanel returns. */
    void (*closePanel)(PanelHandle panel);
    /* Sets one panel attribute (PANEL_*); value as the code says. */
    void (*setPanelAttribute)(PanelHandle panel, int32_t code, void *value);
    /* Adds a control of the named type ("NumControl", "TextControl") with a label (copied); null when it cannot. */
    PanelControl *(*addPanelControl)(PanelHandle panel, const char *typeName,
                                     const ControlDescription *description, const char *label);
    void *userData;             /* the module's: its dialog state while a panel exists */
    GlobalLookup globalLookup;  /* the module's: its global lookup function */
} PanelServices;

/* ---------------------------------------------------------------------------
 * Layouts the host relies on.
 * ------------------------------------------------------------------------- */

#ifdef __cplusplus
#define HOST_STATIC_ASSERT(condition, message) static_assert(condition, message)
#else
#define HOST_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif

HOST_STATIC_ASSERT(sizeof(void *) == 8, "the host loads 64-bit modules only");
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
HOST_STATIC_ASSERT(sizeof(ControlValue) == 48, "ControlValue is 48 bytes");
HOST_STATIC_ASSERT(offsetof(ControlValue, type) == 0, "value type at 0");
HOST_STATIC_ASSERT(offsetof(ControlValue, integer) == 4, "integer value at 4");
HOST_STATIC_ASSERT(offsetof(ControlValue, pointer) == 8, "pointer value at 8");
HOST_STATIC_ASSERT(offsetof(ControlDescription, type) == 0, "description type at 0");
HOST_STATIC_ASSERT(offsetof(ControlDescription, textLines) == 8, "description pointer at 8");
/* Our own layouts, pinned so that a change is deliberate. */
HOST_STATIC_ASSERT(sizeof(ElementInfo) == 32, "ElementInfo is 32 bytes");
HOST_STATIC_ASSERT(sizeof(HostValue) == 16, "HostValue is 16 bytes");
HOST_STATIC_ASSERT(sizeof(ControlDescription) == 16, "ControlDescription is 16 bytes");

#ifdef __cplusplus
}
#endif

#endif

/*
 * Panels: the services of "LWPanelServices", through which the target-count
 * dialog makes a panel with its controls, shows it and reads what the user
 * typed, and the handlers the host calls while the panel is open.
 *
 * A panel and its controls are the host's from createPanel until
 * destroyPanel, which the module calls exactly once for every panel it
 * created. The handlers run on the host's thread inside openPanel.
 */
#ifndef WEXTOOLS_HOST_PANELS_H
#define WEXTOOLS_HOST_PANELS_H

#include "host/basics.h"
#include "host/services.h"

#ifdef __cplusplus
extern "C" {
#endif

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

HOST_STATIC_ASSERT(sizeof(ControlValue) == 48, "ControlValue: 48 bytes given for the host's 40");
HOST_STATIC_ASSERT(offsetof(ControlValue, type) == 0, "value type at 0");
HOST_STATIC_ASSERT(offsetof(ControlValue, integer) == 4, "integer value at 4");
HOST_STATIC_ASSERT(offsetof(ControlValue, pointer) == 8, "pointer value at 8");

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

HOST_STATIC_ASSERT(sizeof(ControlDescription) == 56, "ControlDescription is the 56-byte description union");
HOST_STATIC_ASSERT(offsetof(ControlDescription, type) == 0, "description type at 0");
HOST_STATIC_ASSERT(offsetof(ControlDescription, textLines) == 8, "description text lines at 8");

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
    /* Redraws the control in a drawing mode of the host's. */
    void (*drawControl)(PanelControl *control, int32_t mode);
    /* Reads one attribute of the control into value. */
    void (*getControlAttribute)(PanelControl *control, int32_t code, ControlValue *value);
    /* Writes one attribute of the control from value (read during the call only). */
    void (*setControlAttribute)(PanelControl *control, int32_t code, ControlValue *value);
    void *hostData; /* the host's; not used by the module */
};

HOST_STATIC_ASSERT(offsetof(PanelControl, getControlAttribute) == 8, "control get at 8");
HOST_STATIC_ASSERT(offsetof(PanelControl, setControlAttribute) == 16, "control set at 16");
HOST_STATIC_ASSERT(sizeof(PanelControl) == 32, "PanelControl is 32 bytes");

/* Lays out the host's LWPanelFuncs as "LWPanelServices" gives it; the module
 * writes its userData and globalLookup fields. */
typedef struct PanelServices {
    /* A new panel with the title (copied by the host), the host's until destroyPanel; reserved is 0. Null when
     * none can be made, and the dialog then ends as if cancelled. */
    PanelHandle (*createPanel)(const char *title, void *reserved);
    /* Destroys the panel and its controls; once for every panel created. */
    void (*destroyPanel)(PanelHandle panel);
    /* Shows the panel and returns when it closes: non-zero when the user accepted (the module then reads the
     * number field), 0 otherwise (cancelled: nothing is changed). The handlers run within this call. */
    int32_t (*openPanel)(PanelHandle panel, int32_t flags);
    /* Processes the input of a panel opened without waiting, as the flags say; the host's status. */
    int32_t (*handlePanelInput)(PanelHandle panel, int32_t flags);
    /* Redraws a panel in a drawing mode of the host's. */
    void (*drawPanel)(PanelHandle panel, int32_t mode);
    /* Closes the open panel, so that openPanel returns. */
    void (*closePanel)(PanelHandle panel);
    /* Reads one panel attribute (PANEL_*) into value, as the code says. */
    void (*getPanelAttribute)(PanelHandle panel, int32_t code, void *value);
    /* Sets one panel attribute (PANEL_*); value as the code says. */
    void (*setPanelAttribute)(PanelHandle panel, int32_t code, void *value);
    /* Adds a control of the named type ("NumControl", "TextControl") with a label (copied), the host's and gone
     * with its panel; null when it cannot, and the dialog then destroys the panel and ends as if cancelled. The
     * description is read during the call only. */
    PanelControl *(*addPanelControl)(PanelHandle panel, const char *typeName, ControlDescription *description,
                                     const char *label);
    /* The control after the one given (null: the first), or null after the last. */
    PanelControl *(*nextControl)(PanelHandle panel, PanelControl *control);
    const void *drawFunctions; /* the host's drawing table; not used by the module */
    void *userData;            /* the module's: its dialog state while a panel exists */
    GlobalLookup globalLookup; /* the module's: its global lookup function */
} PanelServices;

/* The members the module calls or writes. */
HOST_STATIC_ASSERT(offsetof(PanelServices, createPanel) == 0, "createPanel at 0");
HOST_STATIC_ASSERT(offsetof(PanelServices, destroyPanel) == 8, "destroyPanel at 8");
HOST_STATIC_ASSERT(offsetof(PanelServices, openPanel) == 16, "openPanel at 16");
HOST_STATIC_ASSERT(offsetof(PanelServices, closePanel) == 40, "closePanel at 40");
HOST_STATIC_ASSERT(offsetof(PanelServices, setPanelAttribute) == 56, "setPanelAttribute at 56");
HOST_STATIC_ASSERT(offsetof(PanelServices, addPanelControl) == 64, "addPanelControl at 64");
HOST_STATIC_ASSERT(offsetof(PanelServices, userData) == 88, "panel user data at 88");
HOST_STATIC_ASSERT(offsetof(PanelServices, globalLookup) == 96, "panel global lookup at 96");
HOST_STATIC_ASSERT(sizeof(PanelServices) == 104, "\"LWPanelServices\" is 104 bytes");

#ifdef __cplusplus
}
#endif

#endif

/*
 * Running a command: the function the host calls for each use of a command,
 * the results it may give, the command interface that comes with every
 * activation, and the host's own commands run through it with their
 * argument values.
 */
#ifndef WEXTOOLS_HOST_COMMAND_H
#define WEXTOOLS_HOST_COMMAND_H

#include "host/basics.h"
#include "host/edit_session.h"
#include "host/services.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CommandInterface CommandInterface;

/* Runs one command. Called once per use, on the host's thread. The version
 * and server data are the host's and are not read; commands is the host's
 * "CommandSequence" record, valid until the function returns. Returns
 * RESULT_DONE or RESULT_UNAVAILABLE. */
typedef int32_t (*ActivationFunction)(int32_t version, GlobalLookup globalLookup, CommandInterface *commands,
                                      void *serverData);

/* Activation results: the only two a command gives. */
#define RESULT_DONE 0        /* done, nothing to do, cancelled, or a problem already shown */
#define RESULT_UNAVAILABLE 2 /* a host service or edit session the command needs was missing */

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

HOST_STATIC_ASSERT(sizeof(HostValue) == 40, "HostValue is the 40-byte value union");
HOST_STATIC_ASSERT(offsetof(HostValue, type) == 0, "value type at 0");
HOST_STATIC_ASSERT(offsetof(HostValue, text) == 8, "string text at 8");
HOST_STATIC_ASSERT(offsetof(HostValue, bufferLength) == 16, "string buffer length at 16");

/* A string argument: the text (or null, an absent argument), read only. */
static inline HostValue hostString(const char *text)
{
    HostValue value = {HOST_VALUE_STRING, 0, text, 0, 0, {0, 0}};
    return value;
}

typedef struct CommandHandleTag *CommandHandle; /* opaque; owned by the host */

#define COMMAND_SELECTION_MODE_USER 1 /* executeCommand: act on the user's selection */

/* Lays out the host's LWModCommand: the record that comes with every
 * activation, owned by the host. The module reads handle, lookupCommand,
 * executeCommand and beginEdit, which the oldest release has; older
 * releases end the record after beginEdit. */
struct CommandInterface {
    CommandHandle handle; /* passed first to lookupCommand and executeCommand */
    const char *argument; /* the text the command was invoked with (the host's), or null; not read */
    /* Command code of a host command by name; passed on unchecked (a name the host does not know gives a
     * code that runs nothing). */
    int32_t (*lookupCommand)(CommandHandle handle, const char *name);
    /* Runs a host command with argumentCount arguments (read during the call only), selectionMode
     * COMMAND_SELECTION_MODE_USER and no result record (null); it has taken effect on return. The result, the
     * host's error code, is not read. */
    int32_t (*executeCommand)(CommandHandle handle, int32_t code, int32_t argumentCount, const HostValue *arguments,
                              int32_t selectionMode, HostValue *result);
    /* Opens an edit session (0, 0, EDIT_OPTIONS_SELECTION), the host's until its finishEdit; null when none can
     * be had, and the command then returns RESULT_UNAVAILABLE (having changed nothing, but for the irregular
     * finder's cleared selection). At most one is open. Takes no handle: the host knows the activation it runs. */
    EditSession *(*beginEdit)(int32_t pointDataSize, int32_t polygonDataSize, int32_t options);
    HostFunction evaluate;           /* runs a command given as one line of text */
    HostFunction beginUndoGroup;     /* starts a group of changes undone as one */
    HostFunction endUndoGroup;       /* ends it */
    HostFunction beginEditWithEdges; /* opens an edit session with per-edge data areas */
};

/* The module reads the first 40 bytes. */
HOST_STATIC_ASSERT(offsetof(CommandInterface, handle) == 0, "command handle at 0");
HOST_STATIC_ASSERT(offsetof(CommandInterface, argument) == 8, "command argument at 8");
HOST_STATIC_ASSERT(offsetof(CommandInterface, lookupCommand) == 16, "lookupCommand at 16");
HOST_STATIC_ASSERT(offsetof(CommandInterface, executeCommand) == 24, "executeCommand at 24");
HOST_STATIC_ASSERT(offsetof(CommandInterface, beginEdit) == 32, "beginEdit at 32");
HOST_STATIC_ASSERT(sizeof(CommandInterface) == 72, "CommandInterface is 72 bytes in the newest release");

#ifdef __cplusplus
}
#endif

#endif

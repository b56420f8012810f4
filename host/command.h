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
/* The others the host's releases define, for the hosts' other modules. */
#define RESULT_BAD_VERSION 1          /* the module cannot work with this version of the interface */
#define RESULT_BAD_LOCAL 3            /* the command's own data from the host is unusable */
#define RESULT_BAD_APPLICATION 4      /* the module cannot run in this application */
#define RESULT_BAD_APPLICATION_TOLD 5 /* the same, the user already told by the module */

/* The host's error codes of a host command, as executeCommand and evaluate give them. */
#define COMMAND_ERROR_NONE 0
#define COMMAND_ERROR_MEMORY 1
#define COMMAND_ERROR_FILE 2
#define COMMAND_ERROR_USER_ABORT 4
#define COMMAND_ERROR_ARGUMENT_COUNT 2901
#define COMMAND_ERROR_ARGUMENT_TYPE 2902
#define COMMAND_ERROR_ARGUMENT_VALUE 2903
#define COMMAND_ERROR_FAILED 2904
#define COMMAND_ERROR_BAD_SELECTION 2905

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
 * activation, owned by the host, valid until the activation returns. The
 * module reads handle, lookupCommand, executeCommand and beginEdit, which
 * the oldest release has; older releases end the record after evaluate,
 * which the module does not call, nor the members after it. */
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
    /* Runs a host command given as one line of text, its name and its arguments (words, or texts in double
     * quotes), read during the call only; the host's error code, COMMAND_ERROR_NONE when it ran. */
    int32_t (*evaluate)(CommandHandle handle, const char *line);
    /* Starts a group of changes that the user undoes as one; each is ended by endUndoGroup. */
    void (*beginUndoGroup)(void);
    /* Ends the group beginUndoGroup started. */
    void (*endUndoGroup)(void);
    /* Opens an edit session as beginEdit does, with a data area of edgeDataSize bytes per edge too. */
    EditSession *(*beginEditWithEdges)(int32_t pointDataSize, int32_t edgeDataSize, int32_t polygonDataSize,
                                       int32_t options);
};

/* The module reads the first 40 bytes. */
HOST_STATIC_ASSERT(offsetof(CommandInterface, handle) == 0, "command handle at 0");
HOST_STATIC_ASSERT(offsetof(CommandInterface, argument) == 8, "command argument at 8");
HOST_STATIC_ASSERT(offsetof(CommandInterface, lookupCommand) == 16, "lookupCommand at 16");
HOST_STATIC_ASSERT(offsetof(CommandInterface, executeCommand) == 24, "executeCommand at 24");
HOST_STATIC_ASSERT(offsetof(CommandInterface, beginEdit) == 32, "beginEdit at 32");
HOST_STATIC_ASSERT(offsetof(CommandInterface, evaluate) == 40, "evaluate at 40, where older releases end the record");
HOST_STATIC_ASSERT(offsetof(CommandInterface, beginUndoGroup) == 48, "the undo groups at 48");
HOST_STATIC_ASSERT(sizeof(CommandInterface) == 72, "CommandInterface is 72 bytes in the newest release");

#ifdef __cplusplus
}
#endif

#endif

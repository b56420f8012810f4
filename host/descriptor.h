/*
 * Module registration: the record the module exports as _mod_descrip for
 * the host to read, its server list and the servers' tag lists, and the
 * start-up and shut-down functions it names.
 *
 * All of it is constant data of the module, fixed when the module is built,
 * never written at run time and read by the host for as long as the module
 * is loaded.
 */
#ifndef WEXTOOLS_HOST_DESCRIPTOR_H
#define WEXTOOLS_HOST_DESCRIPTOR_H

#include "host/basics.h"
#include "host/command.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MODULE_SYNC_VALUE 0x04121994u /* first word of every descriptor */
#define MODULE_VERSION 3u             /* descriptor version the host expects */
#define MODULE_MACHINE_TYPE 0x300u    /* machine type of a 64-bit Windows module */

#define TAG_CODE_GROUP 0x00020000u     /* tag: command group the command is listed under */
#define TAG_CODE_SELECTION 0x00050000u /* tag: what kind of selection the command works on */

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

HOST_STATIC_ASSERT(sizeof(ServerTag) == 16, "ServerTag is 16 bytes");
HOST_STATIC_ASSERT(offsetof(ServerTag, text) == 0, "tag text at 0");
HOST_STATIC_ASSERT(offsetof(ServerTag, code) == 8, "tag code at 8");
HOST_STATIC_ASSERT(offsetof(ServerTag, gap) == 12, "tag gap at 12");

/* Lays out the host's ServerRecord: one row of the server list; the list
 * ends with a row of four nulls. */
typedef struct ServerEntry {
    const char *className;       /* plug-in class, "CommandSequence" for every command; null ends the list */
    const char *commandName;     /* the name users invoke the command by */
    ActivationFunction activate; /* what the host calls to run the command */
    const ServerTag *tags;       /* first pair of the command's tag list */
} ServerEntry;

HOST_STATIC_ASSERT(sizeof(ServerEntry) == 32, "ServerEntry is 32 bytes");
HOST_STATIC_ASSERT(offsetof(ServerEntry, className) == 0, "class name at 0");
HOST_STATIC_ASSERT(offsetof(ServerEntry, commandName) == 8, "command name at 8");
HOST_STATIC_ASSERT(offsetof(ServerEntry, activate) == 16, "activation at 16");
HOST_STATIC_ASSERT(offsetof(ServerEntry, tags) == 24, "tag list at 24");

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

HOST_STATIC_ASSERT(sizeof(ModuleDescriptor) == 40, "ModuleDescriptor is 40 bytes");
HOST_STATIC_ASSERT(offsetof(ModuleDescriptor, syncValue) == 0, "sync value at 0");
HOST_STATIC_ASSERT(offsetof(ModuleDescriptor, version) == 4, "version at 4");
HOST_STATIC_ASSERT(offsetof(ModuleDescriptor, machineType) == 8, "machine type at 8");
HOST_STATIC_ASSERT(offsetof(ModuleDescriptor, gap) == 12, "gap at 12");
HOST_STATIC_ASSERT(offsetof(ModuleDescriptor, startup) == 16, "start-up at 16");
HOST_STATIC_ASSERT(offsetof(ModuleDescriptor, shutdown) == 24, "shut-down at 24");
HOST_STATIC_ASSERT(offsetof(ModuleDescriptor, servers) == 32, "server list at 32");

/* Declares the descriptor a module file exports, in C or C++:
 *     MODULE_DESCRIPTOR_EXPORT const ModuleDescriptor _mod_descrip = {...};
 * with C linkage, and visible from outside the module file (exported from
 * a Windows DLL, of default visibility elsewhere). */
#ifdef _WIN32
#define MODULE_DESCRIPTOR_VISIBLE __declspec(dllexport)
#else
#define MODULE_DESCRIPTOR_VISIBLE __attribute__((visibility("default")))
#endif
#ifdef __cplusplus
#define MODULE_DESCRIPTOR_EXPORT extern "C" MODULE_DESCRIPTOR_VISIBLE
#else
#define MODULE_DESCRIPTOR_EXPORT MODULE_DESCRIPTOR_VISIBLE
#endif

#ifdef __cplusplus
}
#endif

#endif

/*
 * The host records the module sees, all of them: include this header, or
 * the one of the concept a file deals in.
 *
 * Everything the module knows of the modelling host goes through the
 * headers of host/, one per concept:
 *
 *   host/descriptor.h    the records the module exports for the host to read
 *                        (the module descriptor, its server list and tag lists)
 *   host/command.h       the function the host calls to run a command, its
 *                        results, the command interface and the host's own
 *                        commands with their argument values
 *   host/edit_session.h  edit sessions, element handles and flags, and what
 *                        the scans hand their callbacks
 *   host/services.h      the global lookup, the state query and the messages
 *   host/panels.h        the panel services of the target-count dialog
 *   host/basics.h        what they share; host/four_character_code.h the
 *                        codes of tag and polygon types
 *
 * Every record is laid out exactly as the host lays it out on 64-bit
 * Windows, and the static_asserts beside each record pin every offset the
 * module reads or writes and every size the host reads or the module
 * allocates. Members the module never calls are declared all the same,
 * each with the host's signature, for the host's other modules (and the
 * simulated host, which serves them); the module calls none of them.
 *
 * The host's records grew over its releases by appending members only. The
 * module calls nothing that its oldest supported release lacks on a host of
 * that release (host/host_version.h decides which host has what): a newer
 * record is never shorter where the module reads it.
 *
 * Texts are zero-terminated 8-bit strings. A text the host hands out is
 * borrowed: it stays readable until the activation function returns and is
 * never freed by the module. Records the host hands out stay the host's:
 * read, never written, but for the fields a record gives its module.
 */
#ifndef WEXTOOLS_HOST_HOST_H
#define WEXTOOLS_HOST_HOST_H

#include "host/basics.h"
#include "host/command.h"
#include "host/descriptor.h"
#include "host/edit_session.h"
#include "host/four_character_code.h"
#include "host/panels.h"
#include "host/services.h"

#endif

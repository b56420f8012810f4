/*
 * What every header of the host's records shares: the compile-time check
 * that pins a record's layout beside the record.
 *
 * Every record is laid out exactly as the host lays it out on 64-bit Windows,
 * where the host runs: member for member, with the host's widths and
 * alignment, so that the module reads the host's own function pointers and
 * writes what the host reads. Only fixed-width types are used where the
 * host's own type has a width that differs between Windows and Linux (the
 * host's long is 32 bits), so both builds agree.
 */
#ifndef WEXTOOLS_HOST_BASICS_H
#define WEXTOOLS_HOST_BASICS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Checks a layout the host relies on when the header is compiled. */
#ifdef __cplusplus
#define HOST_STATIC_ASSERT(condition, message) static_assert(condition, message)
#else
#define HOST_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif

HOST_STATIC_ASSERT(sizeof(void *) == 8, "the host loads 64-bit modules only");
HOST_STATIC_ASSERT(sizeof(void (*)(void)) == 8, "a function of the host is a pointer");

#ifdef __cplusplus
}
#endif

#endif

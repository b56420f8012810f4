/*
 * The host's product word and what the module decides from it.
 *
 * The word comes from the global "Product Info": the build number is bits
 * 4-15, the major version bits 20-23. A host that gives no word gives 0 for
 * both, which selects the paths for the oldest hosts. Every host-version
 * threshold the commands use is decided here, once.
 */
#ifndef WEXTOOLS_HOST_HOST_VERSION_H
#define WEXTOOLS_HOST_HOST_VERSION_H

#include "host/services.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HostVersion {
    int32_t build; /* bits 4-15 of the product word */
    int32_t major; /* bits 20-23 of the product word */
} HostVersion;

static inline HostVersion decodeHostVersion(uintptr_t productWord)
{
    HostVersion version;
    version.build = (int32_t)((productWord >> 4) & 0xFFFu);
    version.major = (int32_t)((productWord >> 20) & 0xFu);
    return version;
}

/* Reads "Product Info"; the word is taken as it comes, absent meaning 0. */
static inline HostVersion readHostVersion(GlobalLookup globalLookup)
{
    return decodeHostVersion((uintptr_t)globalLookup(GLOBAL_PRODUCT_INFO, 0));
}

/* Builds above 997 have the fast polygon scans and polygonFlags. */
static inline int hostHasFastPolygonScans(HostVersion version) { return version.build > 997; }

/* Builds above 2285 expect names in the ANSI code page, not UTF-8. */
static inline int hostExpectsAnsiNames(HostVersion version) { return version.build > 2285; }

/* Major versions above 8 count points and polygons with the fast scans. */
static inline int hostHasFastCounting(HostVersion version) { return version.major > 8; }

/* Major versions above 8 have an edge selection that "SEL_EDGE" clears. */
static inline int hostHasEdgeSelection(HostVersion version) { return version.major > 8; }

#ifdef __cplusplus
}
#endif

#endif

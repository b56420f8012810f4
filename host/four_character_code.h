/*
 * Four-character codes: four 8-bit characters in one 32-bit word, the first
 * in the most significant byte, so that "SURF" is 0x53555246. The host names
 * polygon tag types and polygon types so, and its object files their chunks;
 * every such code of the module, the simulated host and the mesh files is
 * built here.
 *
 * A plain C header of its own, needing nothing else of the host's records,
 * so that the mesh files may use it too.
 */
#ifndef WEXTOOLS_HOST_FOUR_CHARACTER_CODE_H
#define WEXTOOLS_HOST_FOUR_CHARACTER_CODE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A function usable in constant expressions where the language has them. */
#ifdef __cplusplus
#define HOST_CONSTANT_FUNCTION constexpr
#else
#define HOST_CONSTANT_FUNCTION static inline
#endif

/* The code of the four characters, first to fourth. */
HOST_CONSTANT_FUNCTION uint32_t fourCharacterCode(char first, char second, char third, char fourth)
{
    return ((uint32_t)(unsigned char)first << 24) | ((uint32_t)(unsigned char)second << 16) |
           ((uint32_t)(unsigned char)third << 8) | (uint32_t)(unsigned char)fourth;
}

#ifdef __cplusplus
}
#endif

#endif

/*
 * Settings of the stand-in platform library, for the simulated host: what a
 * real machine would have as its system configuration. Not used by the module.
 */
#ifndef WEXTOOLS_PLATFORM_PLATFORM_SETTINGS_H
#define WEXTOOLS_PLATFORM_PLATFORM_SETTINGS_H

#include "platform/platform.h"

#ifndef _WIN32
#ifdef __cplusplus
extern "C" {
#endif

/* The ANSI code page, a Windows code page number (1252 by default).
 * Returns 0 when the code page is not known here, and keeps the old one. */
PLATFORM_API int platformSetAnsiCodePage(uint32_t codePage);

/* The ANSI code page in force. */
PLATFORM_API uint32_t platformAnsiCodePage(void);

/* The size of the desktop window's client area (1920 x 1080 by default). */
PLATFORM_API void platformSetDesktopSize(int32_t width, int32_t height);

#ifdef __cplusplus
}
#endif
#endif

#endif

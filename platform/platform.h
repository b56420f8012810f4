/*
 * The few platform calls the module makes: code-page conversion and the
 * desktop size. On Windows these are the system's own; elsewhere a small
 * library of ours (this folder) provides the same calls with the same
 * observable behaviour, so the module's code is the same on both.
 */
#ifndef WEXTOOLS_PLATFORM_PLATFORM_H
#define WEXTOOLS_PLATFORM_PLATFORM_H

#include <stdint.h>

#ifdef _WIN32
#include <windows.h>
typedef WCHAR PlatformWideChar;
typedef RECT PlatformRect;
typedef HWND PlatformWindow;
#else

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define PLATFORM_API __attribute__((visibility("default")))
#else
#define PLATFORM_API
#endif

typedef uint16_t PlatformWideChar; /* one UTF-16 code unit */
typedef struct PlatformWindowTag *PlatformWindow;
typedef struct PlatformRect {
    int32_t left, top, right, bottom;
} PlatformRect;

#define CP_ACP 0u      /* the ANSI code page of the system */
#define CP_UTF8 65001u /* UTF-8 */

/* UTF-8 (or the ANSI code page) to UTF-16. Length -1: the input is
 * NUL-terminated and the terminator is converted too. Invalid UTF-8 becomes
 * U+FFFD. Returns the number of code units written, 0 when the output does
 * not hold them all (its content is then unspecified); output length 0 asks
 * for the number the whole result needs. */
PLATFORM_API int MultiByteToWideChar(uint32_t codePage, uint32_t flags, const char *input, int inputLength,
                                     PlatformWideChar *output, int outputLength);

/* UTF-16 to the ANSI code page (or UTF-8). A UTF-16 unit the code page
 * lacks becomes the default character: *defaultChar when given, '?' when
 * null; usedDefault, when given, is set to 1 if any unit was replaced, else
 * 0. For UTF-8 both must be null (the call fails otherwise). Returns the
 * number of bytes written, 0 when the output does not hold them all (its
 * content is then unspecified); output length 0 asks for the number the
 * whole result needs. */
PLATFORM_API int WideCharToMultiByte(uint32_t codePage, uint32_t flags, const PlatformWideChar *input, int inputLength,
                                     char *output, int outputLength, const char *defaultChar, int *usedDefault);

/* The desktop window. */
PLATFORM_API PlatformWindow GetDesktopWindow(void);

/* The client area of a window: left and top 0, right and bottom its width and height. Non-zero on success. */
PLATFORM_API int GetClientRect(PlatformWindow window, PlatformRect *rect);

#ifdef __cplusplus
}
#endif

#endif /* _WIN32 */

#endif

// Placeholder until the iconv-based conversion lands: every conversion fails.
#include "platform/platform_settings.h"

extern "C" int MultiByteToWideChar(uint32_t, uint32_t, const char *, int, PlatformWideChar *, int) { return 0; }
extern "C" int WideCharToMultiByte(uint32_t, uint32_t, const PlatformWideChar *, int, char *, int, const char *,
                                   int *)
{
    return 0;
}
extern "C" int platformSetAnsiCodePage(uint32_t) { return 0; }
extern "C" uint32_t platformAnsiCodePage(void) { return 1252; }

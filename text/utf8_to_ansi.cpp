// utf8ToAnsi: a UTF-8 name re-encoded into the system's ANSI code page, for
// hosts that expect names in that code page. Goes through UTF-16 with the
// platform's two code-page operations; fixed stack buffers, no allocation.
#include "platform/platform.h"
#include "text/text.h"

namespace {
const int scratchUnits = 1024;  // UTF-16 code units, the terminator included
}

char *utf8ToAnsi(char *out, const char *in, int32_t outSize)
{
    // With no room even for a terminator there is nothing to hand back (and
    // an output size of 0 would ask the platform for the needed size instead).
    if (outSize <= 0) return out;

    PlatformWideChar scratch[scratchUnits];
    int units = MultiByteToWideChar(CP_UTF8, 0, in, -1, scratch, scratchUnits);
    // A first step that failed may leave the scratch unterminated; the second
    // would then read past it, so it runs only on a whole UTF-16 text.
    int bytes = 0;
    if (units > 0) bytes = WideCharToMultiByte(CP_ACP, 0, scratch, -1, out, outSize, nullptr, nullptr);

    // A text that fits neither buffer leaves out unterminated or cut short;
    // hand back an empty text then, never a part of the name.
    if (bytes <= 0) out[0] = '\0';
    return out;
}

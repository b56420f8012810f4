// The desktop window of the stand-in platform: one window whose client area
// has the size the simulated host set.
#include "platform/platform_settings.h"

namespace {
struct PlatformWindowTag *const desktopWindow = reinterpret_cast<PlatformWindowTag *>(0x10010);
int32_t desktopWidth = 1920;
int32_t desktopHeight = 1080;
}  // namespace

extern "C" PlatformWindow GetDesktopWindow(void) { return desktopWindow; }

extern "C" int GetClientRect(PlatformWindow window, PlatformRect *rect)
{
    if (window != desktopWindow || rect == nullptr) return 0;
    rect->left = 0;
    rect->top = 0;
    rect->right = desktopWidth;
    rect->bottom = desktopHeight;
    return 1;
}

extern "C" void platformSetDesktopSize(int32_t width, int32_t height)
{
    desktopWidth = width;
    desktopHeight = height;
}

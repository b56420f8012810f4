// The module against the desktop the process has: on Windows (and under
// Wine) the system's own, elsewhere the stand-in platform as it is set up by
// default. The expected placement is the one listed for the size the system
// reports.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tests/support/sim_support.h"

namespace {

// The target-count dialog is placed from the desktop's client area.
TEST(SystemDesktop, DialogIsPlacedFromTheDesktopTheSystemReports)
{
    PlatformRect desktop{};
    ASSERT_NE(GetClientRect(GetDesktopWindow(), &desktop), 0) << "the system gives no desktop size";
    int32_t width = static_cast<int32_t>(desktop.right);
    int32_t height = static_cast<int32_t>(desktop.bottom);

    sim::Host host(support::MeshBuilder().points(10, true).build());
    host.setSelectionMode(SELECTION_MODE_POINTS);
    host.queueDialog({{sim::DialogStep::Action::Cancel}});
    EXPECT_EQ(support::runClean("RandomDeSel", host), 0);

    ASSERT_EQ(host.dialogs().size(), 1u);
    const sim::DialogRecord &dialog = host.dialogs().front();
    std::optional<support::PanelCorner> corner = support::panelCornerOn(width, height);
    ASSERT_TRUE(corner) << "desktop " << width << " x " << height << ": list its placement in support::panelCornerOn";
    EXPECT_EQ(dialog.x, corner->x) << "desktop " << width << " x " << height;
    EXPECT_EQ(dialog.y, corner->y) << "desktop " << width << " x " << height;
}

}  // namespace

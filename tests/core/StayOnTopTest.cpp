#include "Messages.h"

#include <gtest/gtest.h>

// Under Wayland the option cannot keep the window on top, and its tool tip says who does and how;
// elsewhere it does what it says and needs no word.
TEST(StayOnTopToolTip, SaysTheCompositorDecidesUnderWaylandOnly) {
    const struct {
        const char* platform;
        bool told;
    } cases[] = {
        {"wayland", true}, {"wayland-egl", true}, {"xcb", false}, {"offscreen", false}, {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform);
        const QString tip = StayOnTopToolTip(QString::fromLatin1(c.platform));
        EXPECT_EQ(!tip.isEmpty(), c.told);
        if (c.told) {
            EXPECT_TRUE(tip.contains(QLatin1String("GNOME")));
            EXPECT_TRUE(tip.contains(QLatin1String("KDE")));
        }
    }
}

/*
 * Checks that PlaceOnScreen turns a wanted window rectangle and a list of screen areas into a
 * placement, one table row per case. The size is raised to MinWindowWidth and MinWindowHeight and
 * cut to the chosen screen. The window is then moved so it lies wholly inside that screen. With no
 * screens, only the size is corrected.
 */
#include "WindowPlacement.h"

#include <gtest/gtest.h>

TEST(WindowPlacement, KeepsWindowsUsableAndOnScreen) {
    const QList<QRect> one{QRect(0, 0, 1280, 800)};
    // The same two screens in both orders: whichever holds more of the window is chosen, so its
    // position in the list does not decide.
    const QList<QRect> smallThenLarge{QRect(0, 0, 1280, 800), QRect(1280, 0, 1920, 1080)};
    const QList<QRect> largeThenSmall{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 800)};
    struct Case {
        const char* name;
        QRect wanted;
        QList<QRect> screens;
        QRect placed;
    };
    // Spanning rows show the choice by overlap: at x 900 a 600-wide window has 380 columns on the
    // first screen and 220 on the second, so it stays on the first and is pulled left to 1280 -
    // 600 = 680; at x 1000 it has 280 against 320, so it moves to x 1280 on the second.
    const Case cases[] = {
        {"default stays", QRect(20, 16, 600, 200), one, QRect(20, 16, 600, 200)},
        {"negative size", QRect(20, 16, -5, -100), one, QRect(20, 16, MinWindowWidth, MinWindowHeight)},
        {"far off", QRect(30000, -40000, 600, 200), one, QRect(680, 0, 600, 200)},
        {"huge", QRect(0, 0, 100000, 100000), one, QRect(0, 0, 1280, 800)},
        {"extreme coordinates", QRect(2147483000, 2147483000, 600, 200), one, QRect(680, 600, 600, 200)},
        {"second screen", QRect(1500, 100, 600, 200), smallThenLarge, QRect(1500, 100, 600, 200)},
        {"off the right edge", QRect(1000, 100, 600, 200), one, QRect(680, 100, 600, 200)},
        {"off the bottom", QRect(100, 700, 600, 200), one, QRect(100, 600, 600, 200)},
        {"off the left and top", QRect(-300, -50, 600, 200), one, QRect(0, 0, 600, 200)},
        {"off the right and bottom", QRect(1200, 700, 600, 200), one, QRect(680, 600, 600, 200)},
        {"under a top panel", QRect(20, 0, 600, 200), {QRect(0, 32, 1280, 768)}, QRect(20, 32, 600, 200)},
        {"spanning, mostly on the first", QRect(900, 100, 600, 200), smallThenLarge, QRect(680, 100, 600, 200)},
        {"spanning, mostly on the second", QRect(1000, 100, 600, 200), smallThenLarge, QRect(1280, 100, 600, 200)},
        {"off the second's bottom", QRect(2000, 1000, 600, 200), smallThenLarge, QRect(2000, 880, 600, 200)},
        {"bigger than its screen", QRect(2000, 50, 1600, 1000), largeThenSmall, QRect(1920, 0, 1280, 800)},
        {"no screens", QRect(5, 5, 10, 10), {}, QRect(5, 5, MinWindowWidth, MinWindowHeight)},
    };
    // Each row's name is printed with a failure, so a broken case can be told apart in the loop.
    for (const Case& c : cases) EXPECT_EQ(PlaceOnScreen(c.wanted, c.screens), c.placed) << c.name;
}

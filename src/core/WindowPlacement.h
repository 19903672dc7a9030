#pragma once

#include <QList>
#include <QRect>

// The smallest window the settings may ask for: a menu bar, a few lines and the status bar.
inline constexpr int MinWindowWidth = 200;
inline constexpr int MinWindowHeight = 100;

// Where a window asked for at wanted is put, given the screens' available areas: its size is
// kept within [minimum, the largest screen], and it is moved, as little as needed, to lie wholly
// within the screen that holds most of it (the first screen when none holds any), being cut to that
// screen's size only when larger. So a window saved partly off its screen, after a change of scale
// say, or on a monitor that is gone, comes back wholly visible, and one that fits is left where it
// is. With no screens the size rule alone applies. Pure: it reads nothing but its arguments.
QRect PlaceOnScreen(const QRect& wanted, const QList<QRect>& screens);

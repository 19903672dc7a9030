#pragma once

#include <QList>
#include <QRect>

// The smallest window the settings may ask for: a menu bar, a few lines and the status bar.
inline constexpr int MinWindowWidth = 200;
inline constexpr int MinWindowHeight = 100;

// Where a window asked for at wanted is put, given the screens' available areas: its size is
// kept within [minimum, the largest screen], and when less than a usable corner of it (64 by 32
// pixels) lies on any screen it is moved onto the first screen, so a window saved on a monitor
// that is gone, or placed far off, comes back. With no screens the size rule alone applies.
QRect PlaceOnScreen(const QRect& wanted, const QList<QRect>& screens);

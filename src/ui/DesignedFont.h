#pragma once

#include <QFont>

// The window's designed font: "ＭＳ Ｐゴシック", 12 pixels high (9 points at 96 dpi), no style.
// Linux has no such face, so the name is mapped once to the Japanese Gothic faces that are.
QFont DesignedFont();

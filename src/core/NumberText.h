#pragma once

#include <QString>

// The decimal text of value, left-padded with "0" to width characters; longer texts unchanged.
QString ZeroPad(int value, int width);

// Booleans as the settings file stores them: 1 or 0 written, any non-zero read as true.
inline int BoolToInt(bool value) {
    return value ? 1 : 0;
}
inline bool IntToBool(int value) {
    return value != 0;
}

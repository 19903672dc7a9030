#pragma once

#include <QStringDecoder>

// A stateless decoder for CP932 (Shift_JIS with the Windows extensions). Debian's Qt decodes
// through ICU, which knows the code page under each of its names; a Qt built without ICU knows
// none, and the decoder returned is then not valid. Costs one converter lookup.
QStringDecoder Cp932Decoder();

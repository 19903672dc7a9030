#include "BarScale.h"

#include <algorithm>

namespace {

// Products of a position and a value pass 64 bits on a text of more than 2^33 lines or pixels.
__extension__ using Wide = unsigned __int128;

}  // namespace

BarScale::BarScale(qint64 extent, qint64 mostValues)
    : extent_(std::max<qint64>(0, extent)), most_(std::clamp<qint64>(mostValues, 1, kMostValues)) {}

int BarScale::Maximum() const {
    return int(std::min(extent_, most_));
}

int BarScale::ValueOf(qint64 position) const {
    position = std::clamp<qint64>(position, 0, extent_);
    if (!Scaled()) return int(position);
    return int(Wide(position) * Wide(most_) / Wide(extent_));
}

qint64 BarScale::PositionOf(int value) const {
    const qint64 v = std::clamp<qint64>(value, 0, Maximum());
    if (!Scaled()) return v;
    // Rounded up: the first position whose ValueOf is value.
    return qint64((Wide(v) * Wide(extent_) + Wide(most_) - 1) / Wide(most_));
}

int BarScale::StepOf(qint64 length) const {
    length = std::max<qint64>(0, length);
    if (!Scaled()) return int(std::clamp<qint64>(length, 1, most_));
    return int(std::clamp<qint64>(qint64(Wide(length) * Wide(most_) / Wide(extent_)), 1, most_));
}

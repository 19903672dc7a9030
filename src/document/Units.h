#pragma once

#include <QtGlobal>

#include <compare>

// Bytes of the file, characters of the text (UTF-16 code units, every line break counted as two)
// and line numbers meet all over the index; a distinct type for each keeps one from being passed
// where another is meant. Construction is explicit, reading the value is not.
template <typename Tag>
struct Quantity {
    qint64 value = 0;

    constexpr Quantity() = default;
    constexpr explicit Quantity(qint64 v) : value(v) {}
    constexpr qint64 get() const { return value; }

    constexpr auto operator<=>(const Quantity&) const = default;
    constexpr Quantity operator+(Quantity other) const { return Quantity(value + other.value); }
    constexpr Quantity operator-(Quantity other) const { return Quantity(value - other.value); }
    constexpr Quantity& operator+=(Quantity other) {
        value += other.value;
        return *this;
    }
};

using ByteOffset = Quantity<struct ByteTag>;
using CharOffset = Quantity<struct CharTag>;
using LineNumber = Quantity<struct LineTag>;

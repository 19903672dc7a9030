#pragma once

#include <QtGlobal>

// A scroll bar holds int values, and a text can have more lines than that, or a row more pixels.
// BarScale maps positions [0, extent] (lines, pieces, pixels) onto a bar's values
// [0, Maximum()]: one to one while the extent fits in kMostValues, spread evenly over them past
// it, with both ends exact, so the bar reaches every part of the text and a value the bar was
// given reads back as the position it was given for.
class BarScale {
public:
    // The most values a bar is given: well below INT_MAX, so Qt's value + step never overflows.
    static constexpr qint64 kMostValues = qint64(1) << 30;

    // Positions [0, extent] over at most mostValues values (at least 1); a negative extent
    // counts as 0.
    explicit BarScale(qint64 extent, qint64 mostValues = kMostValues);

    qint64 Extent() const { return extent_; }
    // The bar's largest value. O(1).
    int Maximum() const;
    // Whether a value stands for more than one position.
    bool Scaled() const { return extent_ > most_; }
    // The value that shows position (clamped to [0, extent]): the last one at or before it.
    // ValueOf(PositionOf(v)) == v for every value. O(1).
    int ValueOf(qint64 position) const;
    // The first position that value shows (value clamped to [0, Maximum()]): PositionOf(0) is 0
    // and PositionOf(Maximum()) the extent. O(1).
    qint64 PositionOf(int value) const;
    // A length in positions (a page, a step) as a length in values, never less than 1. O(1).
    int StepOf(qint64 length) const;

private:
    qint64 extent_;
    qint64 most_;
};

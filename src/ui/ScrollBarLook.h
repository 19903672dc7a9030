#pragma once

#include "ChangeMarks.h"

#include <QRect>

#include <vector>

// What a mark in a scroll bar's track stands for: changed lines, a place where lines were
// deleted, a bookmark. Each has a colour and a column of its own.
enum class TrackMarkKind { Change, Deletion, Bookmark };

// Rows of a scroll bar's track painted as one mark, from top (inclusive) to bottom (exclusive),
// in the bar's pixels.
struct TrackMark {
    int top = 0;
    int bottom = 0;
    TrackMarkKind kind = TrackMarkKind::Change;
    bool operator==(const TrackMark&) const = default;
};

// Where the marks of runs (lines first to last of a text of lines lines) fall in a groove of
// height pixels starting at grooveTop: each at least two pixels high, and runs that would meet
// or overlap within a pixel painted as one, so a scattered rewrite costs at most a mark a pixel.
// Whole pixels, so two calls that give the same marks paint the same pixels. O(runs).
std::vector<TrackMark> TrackMarks(const std::vector<LineRun>& runs, qint64 lines, int grooveTop, int height);

// Ticks of kind, two pixels high, for places (ascending lines of a text of lines lines; a tick
// for line n is drawn where the run of line n starts), appended to marks; ticks that would meet
// within a pixel are painted as one. O(places).
void AddTrackTicks(std::vector<TrackMark>& marks, const std::vector<qint64>& places, qint64 lines, int grooveTop,
                   int height, TrackMarkKind kind);

// What a scroll bar shows, as far as a change of its range, value or marks can alter it: the
// handle's place, whether it stands at either end (styles draw the arrow buttons by that), and
// the marks in its track. Two equal looks paint the same pixels, so a text that grows under a
// handle that does not move (a long log followed at its end) needs no repaint of the bar.
struct ScrollBarLook {
    QRect handle;
    bool enabled = true;
    bool atMinimum = true;
    bool atMaximum = true;
    std::vector<TrackMark> marks;
    bool operator==(const ScrollBarLook&) const = default;
};

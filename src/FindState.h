#pragma once

#include "DocumentSearcher.h"

#include <QString>

#include <memory>
#include <optional>

class FindBar;

// What the window knows of the find bar's searches; lives as long as the window.
struct FindState {
    // The query in the bar, made ready to match (shared with the view's highlights).
    std::shared_ptr<const LineMatcher> matcher;
    // Counts the matches; finds the next or previous one. Each runs one request at a time.
    DocumentSearcher* counter = nullptr;
    DocumentSearcher* finder = nullptr;
    // Matches in the closed lines [0, countedLines) of the text shown, and those of its lines on
    // which the expression gave up, so an append is counted only from the last line counted on.
    qint64 closedCount = 0;
    qint64 closedGaveUp = 0;
    qint64 countedLines = 0;
    // The next or previous match asked for and not found yet, to be asked again of a new text.
    std::optional<SearchRequest> finding;
    // The current match, by its line and its place in it, and the line's text when it was found:
    // it stays after a reload that leaves that line as it was.
    qint64 currentLine = -1;
    qint64 currentUnit = 0;
    qint64 currentLength = 0;
    QString currentLineText;
};

#pragma once

#include "DocumentSearcher.h"
#include "LiveSearch.h"

#include <QString>

#include <memory>
#include <optional>

class FindBar;

// What the window knows of the find bar's searches; lives as long as the window.
struct FindState {
    // The query in the bar, made ready to match (shared with the view's highlights).
    std::shared_ptr<const LineMatcher> matcher;
    // Counts the matches and keeps the lines that hold them (what a filtered pane shows), over
    // the text shown as it grows: an append is searched only from the last line searched on.
    LiveSearch* live = nullptr;
    // Finds the next or previous match, one request at a time.
    DocumentSearcher* finder = nullptr;
    // The next or previous match asked for and not found yet, to be asked again of a new text.
    std::optional<SearchRequest> finding;
    // The current match, by its line and its place in it, and the line's text when it was found:
    // it stays after a reload that leaves that line as it was.
    qint64 currentLine = -1;
    qint64 currentUnit = 0;
    qint64 currentLength = 0;
    QString currentLineText;
};

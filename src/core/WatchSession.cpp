#include "WatchSession.h"

#include <algorithm>
#include <utility>

TickDecision WatchSession::Tick(const std::optional<FileStatus>& status, const LoadRecord& record,
                                const QString& timeStamp, const ShownText& shown, std::int64_t nowNs) {
    if (!status) return {TickStep::ClearView, PollAction::None, std::nullopt};
    const PollAction action = DecidePoll(record, timeStamp, *status);
    if (action == PollAction::None) return {TickStep::Nothing, action, std::nullopt};
    if (action == PollAction::Load) {
        if (const std::optional<FileSignature> deferred = std::exchange(deferredCompare_, std::nullopt)) {
            // Written again meanwhile, it is loaded at once, so a file rewritten all the time is
            // never put off; as it was, it waits for the timer, or is loaded when the timer has run.
            if (*deferred == status->signature && shown.waitGoesOn) {
                deferredCompare_ = deferred;
                return {TickStep::Wait, action, std::nullopt};
            }
        } else if (record.signature && !readAnew_ && !shown.loading && !record.clearedWhileMissing) {
            // Only a compare with what a load of this file found, and shows.
            if (const std::optional<std::int64_t> until = DeferCompareUntil(status->signature, shown.byteSize, nowNs)) {
                deferredCompare_ = status->signature;
                return {TickStep::Wait, action, until};
            }
        }
    }
    verifyNextLoad_ = action == PollAction::Verify;
    return {action == PollAction::Verify ? TickStep::Verify : TickStep::Load, action, std::nullopt};
}

bool WatchSession::LoadBegins(const LoadRecord& record) {
    racyWhenLoaded_ = record.racy;
    verifying_ = std::exchange(verifyNextLoad_, false);
    return verifying_;
}

bool WatchSession::TakeCheckAfterLoad() {
    return std::exchange(checkAfterLoad_, false);
}

bool WatchSession::TakeReadAnew() {
    return std::exchange(readAnew_, false);
}

std::int64_t WatchSession::NewLines(std::int64_t lineCount) const {
    if (following_) return 0;
    return std::max<std::int64_t>(0, lineCount - linesAtPause_);
}

void WatchSession::ReaderMoved(ReaderMove move, const ReaderPlace& place, std::int64_t lineCount, bool caretToEnd) {
    if (!caretToEnd) return;
    bool away = false;
    switch (move) {
    case ReaderMove::Key:
    case ReaderMove::Click:
        // A caret moved within the last line stays at the end; it does not come back to it.
        if (!place.onLastLine)
            away = true;
        else if (!place.selected)
            return;
        break;
    case ReaderMove::EndKey: away = !place.onLastLine; break;
    case ReaderMove::Select: away = true; break;
    case ReaderMove::ScrollUp: away = true; break;
    case ReaderMove::ScrollDown:
        // Only the bottom brings the follow back; a scroll on the way there leaves it as it is.
        if (!place.atBottom) return;
        break;
    }
    // A selection holds the follow, whatever the move: the next load would take it away.
    if (away || place.selected) {
        if (following_) linesAtPause_ = lineCount;
        following_ = false;
    } else {
        following_ = true;
    }
}

void WatchSession::Resume() {
    following_ = true;
}

void WatchSession::Shown(const QString& path) {
    if (path == shownFile_) return;
    shownFile_ = path;
    following_ = true;
}

LoadCaret WatchSession::CaretAfterLoad(bool caretToEnd, bool replaced, bool mouseHeld) {
    if (caretToEnd && following_) {
        // Moving the caret under a held button would tear the user's drag apart: the new text
        // shows now, the caret follows it when the button is released.
        caretToEndOnRelease_ = mouseHeld;
        return mouseHeld ? LoadCaret::ToEndOnRelease : LoadCaret::ToEnd;
    }
    // Otherwise the text shown is all still there after an append: caret and selection stay as
    // the user left them, so a line can be selected and copied from a log that keeps growing.
    return replaced ? LoadCaret::Remembered : LoadCaret::Stay;
}

bool WatchSession::CaretToEndOnRelease(bool caretToEnd) {
    return std::exchange(caretToEndOnRelease_, false) && caretToEnd && following_;
}

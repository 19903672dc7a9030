#pragma once

#include "ChangeCheck.h"
#include "FileSignature.h"

#include <QString>

#include <cstdint>
#include <optional>

// What the user just did in the view, as the follow of the end sees it.
enum class ReaderMove {
    Key,         // a key moved the caret or the selection (arrows, Home, Page Up, F8...)
    EndKey,      // End, Ctrl+End or Page Down
    Click,       // a mouse button placed the caret or selected (a press, the end of a drag)
    Select,      // a command selected text (Select All, a match found)
    ScrollUp,    // the view's top moved up: the scroll bar, the wheel, Ctrl+Up
    ScrollDown,  // the view's top moved down by the same
};

// Where the move left the user.
struct ReaderPlace {
    bool onLastLine = true;  // the caret is on the text's last line (or the empty one after it)
    bool selected = false;   // text is selected
    bool atBottom = true;    // the view shows that last line
};

// What a load does with the caret.
enum class LoadCaret {
    ToEnd,           // to the end of the text, its row brought into view
    ToEndOnRelease,  // the same once the mouse button held on the text is released
    Remembered,      // to CaretPos, without scrolling (a new text, not followed)
    Stay,            // caret, selection and scroll position as they are
};

// What a tick does with the file it looked at.
enum class TickStep {
    ClearView,  // the file is missing
    Nothing,    // nothing changed
    Wait,       // a compare waits for the racy window to pass (DeferCompareUntil)
    Verify,     // load, only to make sure a racy load saw everything
    Load,       // load
};

struct TickDecision {
    TickStep step = TickStep::Nothing;
    PollAction action = PollAction::None;  // what DecidePoll found, for the log
    // For a wait that begins now: the wall-clock time to look again. None while a wait goes on.
    std::optional<std::int64_t> waitUntilNs;
};

// The text on screen and the load under way, as a tick needs them.
struct ShownText {
    std::int64_t byteSize = 0;
    bool loading = false;     // a load runs off the GUI thread
    bool waitGoesOn = false;  // the timer of a wait begun earlier has not run yet
};

// The watch loop's memory between a look at the file, the load it asks for and the caret after
// it, and whether loads follow the end of the text: everything the window's tick and load
// handlers decide that needs no window. Plain values, no system call, no clock of its own.
class WatchSession {
public:
    // The poll's decision for a tick that found status (nullopt: missing), given what the last
    // load recorded, the timestamp text shown and the text on screen; nowNs is the wall clock. A
    // wait it begins is remembered: a later tick that finds the file as it was waits on while the
    // wait's timer runs, and loads it once the timer has run or the file was written again.
    TickDecision Tick(const std::optional<FileStatus>& status, const LoadRecord& record, const QString& timeStamp,
                      const ShownText& shown, std::int64_t nowNs);

    // A load begins that found the file as record says. Returns whether it only makes sure of a
    // racy load (the tick before asked for Verify).
    bool LoadBegins(const LoadRecord& record);
    // Whether the file was modified just before the load under way began.
    bool RacyWhenLoaded() const { return racyWhenLoaded_; }
    // Whether the load under way only makes sure: when it finds nothing new, the user sees no load.
    bool Verifying() const { return verifying_; }

    // A change was seen while a load off the GUI thread ran on: it is looked at when that load
    // ends. TakeCheckAfterLoad answers once; a cancelled load forgets it.
    void CheckAfterLoad() { checkAfterLoad_ = true; }
    bool TakeCheckAfterLoad();
    void LoadCancelled() { checkAfterLoad_ = false; }

    // The next load reads the file anew, not against what is shown (the encoding changed).
    // TakeReadAnew answers once, for that load.
    void ReadAnew() { readAnew_ = true; }
    bool TakeReadAnew();

    // Whether loads follow the end of the text. It holds until the user leaves the end.
    bool Following() const { return following_; }
    // The lines that came since the follow paused, with lineCount lines shown now (0 while
    // following, and never below 0 when the text was cut shorter).
    std::int64_t NewLines(std::int64_t lineCount) const;
    // The user moved to place, lineCount lines shown. With caretToEnd off nothing changes.
    // Leaving the end pauses the follow: the caret off the last line by a key or a click, the view
    // scrolled up, text selected. End, Ctrl+End or Page Down reaching the last line with nothing
    // selected resumes it, and so does a scroll that reaches the bottom with nothing selected.
    void ReaderMoved(ReaderMove move, const ReaderPlace& place, std::int64_t lineCount, bool caretToEnd);
    // The follow resumes (the user asked for it, turned caret-to-end on, the file went missing).
    void Resume();
    // A load of path shows its text: a file other than the last one shown is followed from its end.
    void Shown(const QString& path);
    // What the load that shows a text does with the caret, for caretToEnd, a text that replaced
    // the one shown (not only grew) and a mouse button held on the view. A caret put off until
    // the button's release is remembered for CaretToEndOnRelease.
    LoadCaret CaretAfterLoad(bool caretToEnd, bool replaced, bool mouseHeld);
    // The mouse button was released: whether the caret goes to the end now (a load came while it
    // was held and the follow still holds). Answers once for each load put off.
    bool CaretToEndOnRelease(bool caretToEnd);

private:
    std::optional<FileSignature> deferredCompare_;
    bool verifyNextLoad_ = false;
    bool verifying_ = false;
    bool racyWhenLoaded_ = false;
    bool checkAfterLoad_ = false;
    bool readAnew_ = false;

    bool following_ = true;
    std::int64_t linesAtPause_ = 0;
    bool caretToEndOnRelease_ = false;
    QString shownFile_;
};

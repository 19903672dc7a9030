#include "WatchSession.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Where a move leaves the caret and the view.
constexpr ReaderPlace AtEnd{true, false, true};
constexpr ReaderPlace Above{false, false, false};  // caret and view above the end
constexpr ReaderPlace LastLineScrolledUp{true, false, false};
constexpr ReaderPlace SelectedOnLastLine{true, true, true};
constexpr ReaderPlace SelectedAbove{false, true, false};
constexpr ReaderPlace BottomCaretAbove{false, false, true};  // the view at the bottom, the caret not
constexpr ReaderPlace BottomSelected{false, true, true};

struct Step {
    ReaderMove move;
    ReaderPlace place;
};

constexpr std::int64_t LinesThen = 100;
constexpr std::int64_t LinesNow = 123;

}  // namespace

// What the user did in a followed log, and what the next load does with the caret: followed, a
// load puts it at the end; paused, an append leaves caret, selection and view alone and a rewrite
// puts the caret where the user left it, as with caret-to-end off.
TEST(WatchSession, WhatTheUserDidDecidesWhatTheNextLoadDoes) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool follows;
        bool caretToEnd = true;
    };
    const Case cases[] = {
        {"nothing done", {}, true},
        {"Left or Home on the last line", {{ReaderMove::Key, AtEnd}}, true},
        {"a click on the last line", {{ReaderMove::Click, AtEnd}}, true},
        {"Page Up or Up off the last line", {{ReaderMove::Key, Above}}, false},
        {"a click on another line", {{ReaderMove::Click, Above}}, false},
        {"a triple-click on the last line", {{ReaderMove::Click, SelectedOnLastLine}}, false},
        {"Shift+Left on the last line", {{ReaderMove::Key, SelectedOnLastLine}}, false},
        {"a drag that ends on another line", {{ReaderMove::Click, SelectedAbove}}, false},
        {"Select All", {{ReaderMove::Select, SelectedOnLastLine}}, false},
        {"the wheel up, the caret left on the last line", {{ReaderMove::ScrollUp, LastLineScrolledUp}}, false},
        {"the bar dragged up", {{ReaderMove::ScrollUp, Above}}, false},
        {"Ctrl+End or Page Down to the last line after Page Up",
         {{ReaderMove::Key, Above}, {ReaderMove::EndKey, AtEnd}},
         true},
        {"End on the last line after the wheel up",
         {{ReaderMove::ScrollUp, LastLineScrolledUp}, {ReaderMove::EndKey, AtEnd}},
         true},
        {"Page Down short of the last line", {{ReaderMove::Key, Above}, {ReaderMove::EndKey, Above}}, false},
        {"End on a line above", {{ReaderMove::Key, Above}, {ReaderMove::EndKey, Above}}, false},
        {"Shift+Ctrl+End selects to the end",
         {{ReaderMove::Key, Above}, {ReaderMove::EndKey, SelectedOnLastLine}},
         false},
        {"Down onto the last line", {{ReaderMove::Key, Above}, {ReaderMove::Key, AtEnd}}, false},
        {"a click on the last line after Page Up", {{ReaderMove::Key, Above}, {ReaderMove::Click, AtEnd}}, false},
        {"the wheel back to the bottom",
         {{ReaderMove::ScrollUp, LastLineScrolledUp}, {ReaderMove::ScrollDown, AtEnd}},
         true},
        {"the bar to the bottom, the caret above",
         {{ReaderMove::Key, Above}, {ReaderMove::ScrollDown, BottomCaretAbove}},
         true},
        {"the wheel down short of the bottom", {{ReaderMove::ScrollUp, Above}, {ReaderMove::ScrollDown, Above}}, false},
        {"a selection scrolled to the bottom",
         {{ReaderMove::Click, SelectedAbove}, {ReaderMove::ScrollDown, BottomSelected}},
         false},
        // Caret-to-end off: the moves are the caret memory's business; turned on, the follow holds.
        {"Page Up with caret-to-end off", {{ReaderMove::Key, Above}}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WatchSession session;
        for (const Step& step : c.steps) session.ReaderMoved(step.move, step.place, LinesThen, c.caretToEnd);
        EXPECT_EQ(session.Following(), c.follows);
        EXPECT_EQ(session.CaretAfterLoad(true, false, false), c.follows ? LoadCaret::ToEnd : LoadCaret::Stay);
        EXPECT_EQ(session.CaretAfterLoad(true, true, false), c.follows ? LoadCaret::ToEnd : LoadCaret::Remembered);
        // Counted from the first move that left the end, however many came after it.
        EXPECT_EQ(session.NewLines(LinesNow), c.follows ? 0 : LinesNow - LinesThen);
    }
}

TEST(WatchSession, CaretToEndOffLeavesTheCaretAsTheUserLeftIt) {
    WatchSession session;
    EXPECT_EQ(session.CaretAfterLoad(false, false, false), LoadCaret::Stay);
    EXPECT_EQ(session.CaretAfterLoad(false, true, false), LoadCaret::Remembered);
    EXPECT_EQ(session.CaretAfterLoad(false, false, true), LoadCaret::Stay);
}

TEST(WatchSession, TheFollowResumesForAnotherFileTheFileBackOrTheUsersAsking) {
    struct Case {
        const char* name;
        void (*after)(WatchSession&);
        bool follows;
    };
    const Case cases[] = {
        {"the same file loaded again", [](WatchSession& s) { s.Shown("/logs/a.log"); }, false},
        {"another file shown", [](WatchSession& s) { s.Shown("/logs/b.log"); }, true},
        {"asked for (the banner, caret-to-end turned on)", [](WatchSession& s) { s.Resume(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WatchSession session;
        session.Shown("/logs/a.log");
        session.ReaderMoved(ReaderMove::Key, Above, LinesThen, true);
        ASSERT_FALSE(session.Following());
        c.after(session);
        EXPECT_EQ(session.Following(), c.follows);
        EXPECT_EQ(session.NewLines(LinesNow), c.follows ? 0 : LinesNow - LinesThen);
    }
}

TEST(WatchSession, NewLinesNeverCountBelowNothing) {
    WatchSession session;
    session.ReaderMoved(ReaderMove::Key, Above, LinesThen, true);
    EXPECT_EQ(session.NewLines(LinesThen), 0);
    EXPECT_EQ(session.NewLines(3), 0);  // the file cut shorter
    // Moves while paused do not start the count again.
    session.ReaderMoved(ReaderMove::Click, Above, LinesNow, true);
    EXPECT_EQ(session.NewLines(LinesNow), LinesNow - LinesThen);
}

// A load while the button is held shows the text at once; the caret goes to the end at the
// release, unless that release left the end (a drag that selected, or ended on another line).
TEST(WatchSession, ALoadUnderAHeldButtonMovesTheCaretAtTheRelease) {
    struct Case {
        const char* name;
        std::optional<ReaderPlace> released;  // none: released where it went down, no move
        bool toEnd;
    };
    const Case cases[] = {
        {"released where it was pressed", std::nullopt, true},
        {"dragged over the last line", SelectedOnLastLine, false},
        {"dragged up to another line", SelectedAbove, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WatchSession session;
        session.ReaderMoved(ReaderMove::Click, AtEnd, LinesThen, true);
        EXPECT_EQ(session.CaretAfterLoad(true, false, true), LoadCaret::ToEndOnRelease);
        if (c.released) session.ReaderMoved(ReaderMove::Click, *c.released, LinesNow, true);
        EXPECT_EQ(session.CaretToEndOnRelease(true), c.toEnd);
        EXPECT_FALSE(session.CaretToEndOnRelease(true));  // once for each load put off
    }
    WatchSession off;
    EXPECT_EQ(off.CaretAfterLoad(true, false, true), LoadCaret::ToEndOnRelease);
    EXPECT_FALSE(off.CaretToEndOnRelease(false));  // caret-to-end turned off meanwhile
}

// The tick's decision: what the last load recorded, the file found now, and a wait begun before.
TEST(WatchSession, ATickDecidesFromTheRecordTheFileAndAWaitBegunBefore) {
    constexpr std::int64_t second = 1'000'000'000;
    constexpr std::int64_t now = 1'110'791'108 * second + 500'000'000;
    const QString shown = QStringLiteral("2005/03/14 09:05:08");
    const FileSignature loaded{now - 10 * second + 1, 4096, 7, 99, true};
    FileSignature touched = loaded;  // same size, written a millisecond ago
    touched.modifiedNs = now - 1'000'000;
    FileSignature grown = touched;
    grown.size = 5000;
    FileSignature touchedAgain = touched;
    touchedAgain.modifiedNs += 1;
    const LoadRecord record{loaded, false, false};
    const std::int64_t until = touched.modifiedNs + FineRacyWindowNs + 1;

    enum class Before { Nothing, Wait, ReadAnew };
    struct Case {
        const char* name;
        Before before;
        std::optional<FileStatus> status;
        LoadRecord record;
        ShownText text;
        TickStep step;
        std::optional<std::int64_t> waitUntil = std::nullopt;
    };
    const ShownText idle{4096, false, false};
    const Case cases[] = {
        {"missing", Before::Nothing, std::nullopt, record, idle, TickStep::ClearView},
        {"unchanged", Before::Nothing, FileStatus{shown, loaded}, record, idle, TickStep::Nothing},
        {"unchanged after a racy load",
         Before::Nothing,
         FileStatus{shown, loaded},
         {loaded, true, false},
         idle,
         TickStep::Verify},
        {"grown", Before::Nothing, FileStatus{shown, grown}, record, idle, TickStep::Load},
        {"touched just now", Before::Nothing, FileStatus{shown, touched}, record, idle, TickStep::Wait, until},
        {"as it was while the wait goes on",
         Before::Wait,
         FileStatus{shown, touched},
         record,
         {4096, false, true},
         TickStep::Wait},
        {"as it was once the wait has run", Before::Wait, FileStatus{shown, touched}, record, idle, TickStep::Load},
        {"written again during the wait",
         Before::Wait,
         FileStatus{shown, touchedAgain},
         record,
         {4096, false, true},
         TickStep::Load},
        {"touched with a new reading asked for", Before::ReadAnew, FileStatus{shown, touched}, record, idle,
         TickStep::Load},
        {"touched during a load",
         Before::Nothing,
         FileStatus{shown, touched},
         record,
         {4096, true, false},
         TickStep::Load},
        {"back after it was missing",
         Before::Nothing,
         FileStatus{shown, touched},
         {loaded, false, true},
         idle,
         TickStep::Load},
        {"never loaded", Before::Nothing, FileStatus{shown, touched}, LoadRecord{}, idle, TickStep::Load},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WatchSession session;
        if (c.before == Before::Wait) {
            ASSERT_EQ(session.Tick(FileStatus{shown, touched}, record, shown, idle, now).step, TickStep::Wait);
        }
        if (c.before == Before::ReadAnew) session.ReadAnew();
        const TickDecision decision = session.Tick(c.status, c.record, shown, c.text, now);
        EXPECT_EQ(decision.step, c.step);
        EXPECT_EQ(decision.waitUntilNs, c.waitUntil);
        // The load that follows knows whether it only makes sure.
        if (c.step == TickStep::Load || c.step == TickStep::Verify) {
            EXPECT_EQ(session.LoadBegins(c.record), c.step == TickStep::Verify);
        }
    }
}

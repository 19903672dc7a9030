// The change marks as the window applies them: what each load does to them, the moments the user
// is taken to have seen the text, and the commands that clear them and move between them.
#include "Rezuraz_uded.h"

#include "TextView.h"

#include <QAction>
#include <QApplication>
#include <QEvent>

void TForm1::ChangeMarksLoaded(LoadKind kind, const std::shared_ptr<TextDocument>& before, const RewriteMap* compared) {
    const TextDocument& shown = *Memo1->Document();
    // Another file, or the file back after it was missing, has nothing to compare with.
    const bool startOver = std::exchange(marksStartOver_, false) || marksFile_ != state_.TargetFile;
    marksFile_ = state_.TargetFile;
    // One compare of a rewrite, made in the load's job, serves both kinds of marks.
    const RewriteMap* rewrite =
        !startOver && kind == LoadKind::Replaced && before && (state_.ChangeMarks || !bookmarks_.Empty()) ? compared
                                                                                                          : nullptr;
    BookmarksLoaded(startOver, rewrite);
    if (!state_.ChangeMarks) return;
    if (startOver) {
        marks_.Reset(shown);
    } else if (rewrite) {
        marks_.Rewritten(*rewrite, shown);
    } else {
        marks_.Loaded(kind, before.get(), shown);
    }
    ChangeMarksSetting();
}

void TForm1::ChangeMarksSetting() {
    Memo1->SetChangeMarks(state_.ChangeMarks ? &marks_ : nullptr);
    mnuChangeMarks->setChecked(state_.ChangeMarks);
    mnuChanges->setText(QStringLiteral("&Changes : %1").arg(state_.ChangeMarks ? marks_.MarkedLines() : 0));
}

void TForm1::FormDeactivate() {
    if (!state_.ChangeMarks) return;
    marks_.Seen(*Memo1->Document());
    ChangeMarksSetting();
}

void TForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The user went elsewhere: what the window shows now counts as seen. A dialog of the window's
    // own (go to a line, find, the rules) is not elsewhere: the text stays in front of the user.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && !OwnWindowActive()) FormDeactivate();
}

bool TForm1::OwnWindowActive() const {
    for (const QWidget* window = QApplication::activeWindow(); window != nullptr; window = window->parentWidget())
        if (window == this) return true;
    return false;
}

void TForm1::mnuClearChangeMarksClick() {
    FormDeactivate();
}

void TForm1::mnuNextChangeClick() {
    ChangeJump(true);
}

void TForm1::mnuPreviousChangeClick() {
    ChangeJump(false);
}

void TForm1::ChangeJump(bool forward) {
    if (!state_.ChangeMarks || marks_.Runs().empty()) return;
    const TextDocument& document = *Memo1->Document();
    const qint64 line = document.LineOfOffset(Memo1->SelStart());
    qint64 target = forward ? marks_.NextRun(line) : marks_.PreviousRun(line);
    // Past the last run the search goes round, as an editor's next change does.
    if (target < 0) target = forward ? marks_.Runs().front().first : marks_.Runs().back().first;
    JumpToLine(target);
}

void TForm1::mnuChangeMarksClick() {
    state_.ChangeMarks = !state_.ChangeMarks;
    // Marks turned on start from what is shown now.
    marksFile_ = state_.TargetFile;
    marksStartOver_ = false;
    marks_.Reset(*Memo1->Document());
    ChangeMarksSetting();
}

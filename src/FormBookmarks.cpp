// The bookmarks as the window applies them: the commands that set and clear them and move
// between them, what each load does to them, and the marks kept for the files of the recent list.
#include "Rezuraz_uded.h"

#include "ChangeMarkPainting.h"
#include "KelmoraApplication.h"
#include "Messages.h"
#include "PathCodec.h"
#include "PathParts.h"
#include "TextView.h"

#include <QAction>
#include <QMenu>

void TForm1::CreateBookmarkMenuItems(QMenu* edit) {
    edit->addSeparator();
    mnuBookmark = edit->addAction(QStringLiteral("ブックマークの設定/解除(&B)"));
    mnuBookmark->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F2));
    connect(mnuBookmark, &QAction::triggered, this, Guarded(this, &TForm1::mnuBookmarkClick));
    mnuNextBookmark = edit->addAction(QStringLiteral("次のブックマーク(&J)"));
    mnuNextBookmark->setShortcut(QKeySequence(Qt::Key_F2));
    connect(mnuNextBookmark, &QAction::triggered, this, Guarded(this, &TForm1::mnuNextBookmarkClick));
    mnuPreviousBookmark = edit->addAction(QStringLiteral("前のブックマーク(&H)"));
    mnuPreviousBookmark->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F2));
    connect(mnuPreviousBookmark, &QAction::triggered, this, Guarded(this, &TForm1::mnuPreviousBookmarkClick));
}

void TForm1::mnuBookmarkClick() {
    // Only the watched file's own text takes marks: not a view blanked for a missing file.
    if (marksStartOver_ || marksFile_ != state_.TargetFile || state_.TargetFile.isEmpty()) return;
    const TextDocument& document = *Memo1->Document();
    bookmarks_.Toggle(document.LineOfOffset(Memo1->SelStart()));
    KeepBookmarks();
    BookmarksSetting();
}

void TForm1::mnuNextBookmarkClick() {
    BookmarkJump(true);
}

void TForm1::mnuPreviousBookmarkClick() {
    BookmarkJump(false);
}

void TForm1::BookmarkJump(bool forward) {
    if (bookmarks_.Empty()) return;
    const qint64 line = Memo1->Document()->LineOfOffset(Memo1->SelStart());
    // Next and Previous go round past either end, as an editor's bookmarks do.
    JumpToLine(forward ? bookmarks_.Next(line) : bookmarks_.Previous(line));
}

void TForm1::JumpToLine(qint64 line) {
    // The marks, bookmarks and filtered rows are the last text's until the load's text is shown.
    if (FirstScreenShown()) return;
    const TextDocument& document = *Memo1->Document();
    Memo1->JumpTo(document.LineCharStart(std::clamp<qint64>(line, 0, document.LineCount() - 1)));
    state_.CaretPos = Memo1->SelStart();
    // A jump is the user's move: off the last line, it pauses the follow of the end.
    Memo1ReaderMoved(ReaderMove::Key);
}

void TForm1::BookmarksLoaded(bool anotherText, const RewriteMap* rewrite) {
    if (anotherText) {
        // Another file starts with the marks kept for it, none when it has none.
        const auto kept = state_.SavedBookmarks.find(state_.TargetFile);
        bookmarks_.Assign(kept == state_.SavedBookmarks.end() ? std::vector<qint64>() : kept->second,
                          Memo1->Document()->LineCount());
    } else if (rewrite != nullptr) {
        bookmarks_.Rewritten(*rewrite);
    }
    KeepBookmarks();
    BookmarksSetting();
}

void TForm1::KeepBookmarks() {
    if (marksFile_.isEmpty()) return;
    if (bookmarks_.Empty()) {
        state_.SavedBookmarks.erase(marksFile_);
    } else {
        state_.SavedBookmarks[marksFile_] = bookmarks_.Lines();
    }
}

void TForm1::DropBookmarks() {
    bookmarks_.Clear();
    state_.SavedBookmarks.erase(state_.TargetFile);
    BookmarksSetting();
}

void TForm1::BookmarksSetting() {
    Memo1->SetBookmarks(&bookmarks_);
    FilterMarksChanged();
}

void TForm1::mnuTitleFileNameClick() {
    state_.TitleFileName = !state_.TitleFileName;
    TitleSetting();
}

void TForm1::TitleSetting() {
    mnuTitleFileName->setChecked(state_.TitleFileName);
    setWindowTitle(WindowTitleText(state_.TitleFileName && !state_.TargetFile.isEmpty()
                                       ? PathForDisplay(FileNamePart(state_.TargetFile))
                                       : QString()));
}

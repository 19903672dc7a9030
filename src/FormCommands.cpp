// The menu commands beyond the watch itself: choosing the file, the editor, the options, delete,
// help and version.
#include "Rezuraz_uded.h"

#include "Errors.h"
#include "FileActions.h"
#include "FilterPane.h"
#include "FullPath.h"
#include "KelmoraApplication.h"
#include "Messages.h"
#include "OpenFilter.h"
#include "PathCodec.h"
#include "PathParts.h"
#include "PollTimer.h"
#include "StatWorker.h"
#include "TextView.h"
#include "VersionInfo.h"

#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMetaObject>
#include <QMimeData>
#include <QStatusBar>
#include <QUrl>

void TForm1::FileOpenAction() {
    const QString& patterns = state_.OpenDialogFilter;
    OpenDialog1.Filter = BuildOpenFilter(patterns);
    OpenDialog1.ExecutableEntry = 0;
    if (state_.TargetFile.isEmpty()) {
        OpenDialog1.FilterIndex = 1;
    } else {
        OpenDialog1.Title = OpenTargetTitle();
        OpenDialog1.InitialDir = FolderPart(state_.TargetFile);
        OpenDialog1.FileName.clear();
        OpenDialog1.FilterIndex = PreselectFilterIndex(patterns, state_.TargetFile);
    }
    if (Dialog.OpenFile(this, OpenDialog1)) {
        state_.TargetFile = ExpandFullPath(OpenDialog1.FileName, CurrentDirectory());
        state_.CaretPos = 0;
    }
}

void TForm1::mnuOpenClick() {
    FileOpenAction();
    // With nothing watched there is nothing to move to the front or to reload.
    if (state_.TargetFile.isEmpty()) return;
    WatchChosenFile();
}

void TForm1::WatchChosenFile() {
    // A file chosen, the one watched too, is shown from its end as at start.
    session_.Resume();
    // A look still out is at the file watched before.
    Stat1->Drop();
    HistoryUpdate(state_.TargetFile);
    HistorySetting();
    if (WatchedFileExists(state_.TargetFile) && LoadFile() != LoadKind::Missing) return;
    // A name typed for a file that is not there yet is watched as one named on the command line:
    // the view stays blank and the first tick that finds the file loads it, whatever its times.
    state_.TimeStamp.clear();
    state_.Loaded = LoadRecord();
    ClearForMissingFile();
    StatusBarSetting();
}

namespace {

// The first dropped local file that is not a folder; empty when there is none.
QString DroppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls()) return {};
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        if (!QFileInfo(path).isDir()) return path;
    }
    return {};
}

}  // namespace

// Qt calls these two itself, not through a connect, so they carry their guard inside.
void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    RunGuarded([&] {
        if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
    });
}

void TForm1::dropEvent(QDropEvent* event) {
    RunGuarded([&] {
        const QString path = DroppedFile(event->mimeData());
        if (path.isEmpty()) return;
        event->acceptProposedAction();
        state_.TargetFile = ExpandFullPath(path, CurrentDirectory());
        state_.CaretPos = 0;
        WatchChosenFile();
    });
}

void TForm1::mnuFilterClick() {
    state_.OpenDialogFilter = Dialog.InputBox(this, FilterBoxCaption(), FilterBoxPrompt(), state_.OpenDialogFilter);
}

bool TForm1::EditorSettingAction() {
    OpenDialog1.Title = EditorChoiceTitle();
    OpenDialog1.Filter = EditorChoiceFilter();
    // Programs here carry no ".exe": the entry keeps its text and lists what may be executed.
    OpenDialog1.ExecutableEntry = 1;
    if (!state_.Editor.isEmpty()) {
        OpenDialog1.InitialDir = FolderPart(state_.Editor);
        OpenDialog1.FileName = FileNamePart(state_.Editor);
    }
    if (!Dialog.OpenFile(this, OpenDialog1)) return false;
    state_.Editor = ExpandFullPath(OpenDialog1.FileName, CurrentDirectory());
    return true;
}

void TForm1::mnuEditorClick() {
    EditorSettingAction();
}

void TForm1::mnuEditorOpenClick() {
    if (!state_.Editor.isEmpty()) {
        EditorOpenAction();
    } else if (EditorSettingAction()) {
        EditorOpenAction();
    }
}

void TForm1::EditorOpenAction() {
    // One argument, the path as it is: no shell sees it, so blanks and quotes need no quoting.
    StartDetachedProgram(state_.Editor, {state_.TargetFile});
}

void TForm1::mnuFormStyleClick() {
    SetStayOnTop(!StayOnTop());
    mnuFormStyle->setChecked(StayOnTop());
}

void TForm1::mnuStatusBarClick() {
    state_.ShowStatusBar = !state_.ShowStatusBar;
    statusBar()->setVisible(state_.ShowStatusBar);
    mnuStatusBar->setChecked(state_.ShowStatusBar);
}

void TForm1::mnuFileNameMyFormatClick() {
    state_.FileNameMyFormat = !state_.FileNameMyFormat;
    mnuFileNameMyFormat->setChecked(state_.FileNameMyFormat);
    StatusBarSetting();
}

void TForm1::ScrollBarClick(ScrollBarMode mode) {
    state_.ScrollBarMode = mode;
    ScrollBarSetting();
}

void TForm1::mnuScrollBarBothClick() {
    ScrollBarClick(ScrollBarMode::Both);
}

void TForm1::mnuScrollBarHorizontalClick() {
    ScrollBarClick(ScrollBarMode::Horizontal);
}

void TForm1::mnuScrollBarVerticalClick() {
    ScrollBarClick(ScrollBarMode::Vertical);
}

void TForm1::mnuScrollBarNoneClick() {
    ScrollBarClick(ScrollBarMode::None);
}

void TForm1::mnuCursorPositionLastClick() {
    state_.CursorPositionLast = !state_.CursorPositionLast;
    mnuCursorPositionLast->setChecked(state_.CursorPositionLast);
    // Turned on, it follows from the next load, wherever the user was reading.
    if (state_.CursorPositionLast) session_.Resume();
    FollowSetting();
}

void TForm1::mnuFontClick() {
    FontChoice choice{Memo1->Font(), Memo1->TextColor()};
    if (!Dialog.ChooseFont(this, choice)) return;
    Memo1->SetFont(choice.font);
    FilterPane1->setFont(choice.font);
    Memo1->SetTextColor(choice.color);
}

void TForm1::mnuIntervalClick() {
    const QString current = QString::number(Timer1->Interval());
    const QString text = Dialog.InputBox(this, IntervalBoxCaption(), IntervalBoxPrompt(), current);
    // A cancelled box returns the current value, which above the signed range is no integer to
    // the conversion; nothing was asked to change.
    if (text == current) return;
    Timer1->SetInterval(quint32(StrToInt(text)));
    InstantSetting();
}

void TForm1::mnuDelDialogClick() {
    state_.DelDialog = !state_.DelDialog;
    mnuDelDialog->setChecked(state_.DelDialog);
}

void TForm1::mnuDeleteClick() {
    if (state_.DelDialog) {
        if (!Dialog.ConfirmWarning(this, DeleteQuestionText(state_.TargetFile))) return;
    }
    DeleteFileAt(state_.TargetFile);
    StatusPanel0->clear();
    state_.TimeStamp.clear();
}

QString TForm1::HelpPath() const {
    const QString version = QString::fromUtf16(VersionInfo::VersionText);
    return startup_.programDir + QStringLiteral("Kelmora") + version.at(0) + version.at(2) + QStringLiteral(".txt");
}

void TForm1::mnuHelpClick() {
    const QString path = HelpPath();
    if (!WatchedFileExists(path)) {
        Dialog.MessageBox(this, HelpMissingText(path));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        throw KelmoraError(HelpOpenErrorText(path));
    }
}

void TForm1::mnuVersionClick() {
    Dialog.MessageBox(this, VersionText());
}

void TForm1::Memo1CopyProgress(int percent) {
    statusBar()->showMessage(CopyProgressText(percent));
}

void TForm1::Memo1CopyEnded(CopyOutcome outcome) {
    // Long enough to be read, and the panels come back by themselves.
    constexpr int kShownMs = 10000;
    switch (outcome) {
    case CopyOutcome::Done: statusBar()->clearMessage(); break;
    case CopyOutcome::Cancelled: statusBar()->showMessage(CopyCancelledText(), kShownMs); break;
    case CopyOutcome::TooLarge: statusBar()->showMessage(CopyTooLargeText(), kShownMs); break;
    case CopyOutcome::Stale:
        statusBar()->showMessage(CopyStaleText(), kShownMs);
        // The file changed under the text: it is read again at once, as for the view's own reads.
        state_.Loaded.signature.reset();
        QMetaObject::invokeMethod(
            this, [this] { CheckNow(); }, Qt::QueuedConnection);
        break;
    }
}

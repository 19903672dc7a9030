#pragma once

#include "Bookmarks.h"
#include "ChangeCheck.h"
#include "ChangeMarks.h"
#include "Dialogs.h"
#include "DocumentCopy.h"
#include "DocumentReader.h"
#include "FindState.h"
#include "FirstScreen.h"
#include "History.h"
#include "MarksAndMatches.h"
#include "Settings.h"
#include "WatchSession.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QStringList>

#include <array>
#include <optional>

class ArchiveUnpacker;
class ChangeNotifier;
class StatWorker;
class DocumentLoader;
class FindBar;
class FilterBar;
class FilterPane;
class FilterTimingProbe;
class LiveSearch;
class QSplitter;
class FollowBanner;
class FirstScreenState;
class QKeyEvent;
class TextView;
struct DocumentLoadResult;
class PollTimer;
class QAction;
class QLabel;
class QTimer;
class QMenu;

// Which file is watched and how it is shown; lives as long as the window.
struct WatchState {
    QString TargetFile;
    QString TimeStamp;
    qint64 CaretPos = 0;
    QString OpenDialogFilter;
    QString Editor;
    bool FileNameMyFormat = false;
    bool ShowStatusBar = false;
    ::ScrollBarMode ScrollBarMode = ::ScrollBarMode::None;
    bool CursorPositionLast = false;
    bool DelDialog = false;
    ::History History;
    // Lines added or changed since the user last looked are marked.
    bool ChangeMarks = true;

    // What the last load saw of the file, so a rewrite within one timestamp step is not missed.
    LoadRecord Loaded;
    // A write is checked as soon as the system reports it, besides the poll.
    bool Instant = true;
    // The encoding chosen for the watched file, by its settings name ("auto" detects).
    QString Encoding = QStringLiteral("auto");
    // Escape sequences in the text are drawn as their colours, not shown as they stand.
    bool AnsiColours = true;
    // The window's title begins with the watched file's name.
    bool TitleFileName = false;
    // The marks of the files of the recent list, the watched one's as they are now.
    FileBookmarks SavedBookmarks;
};

// What the program was started with. Tests give their own settings file and folders.
struct StartupArguments {
    QStringList arguments;  // after the program name; only the first is used
    QString currentDir;     // against which a relative argument is expanded
    QString settingsPath;   // the settings file
    QString programDir;     // where the help text lies, with a final "/"
};

// The one window: the view, the status bar, the menu, the poll, and every command.
class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    TForm1(StartupArguments startup, Dialogs dialogs, QWidget* parent = nullptr);
    ~TForm1() override;

    // Loads TargetFile: timestamp, text, caret, status bar, Info captions, in that order. Returns
    // Missing, having changed nothing, when the file is not there; the kind shown when it was read
    // at once; Unchanged when the read goes on off the GUI thread (LoadFinished ends it). Throws
    // KelmoraError when the file cannot be read.
    LoadKind LoadFile();
    // A load that ran off the GUI thread is done: the rest of LoadFile's steps.
    void LoadFinished(const DocumentLoadResult& result);
    // Puts the change notification on TargetFile when instant reaction is on and the poll ticks,
    // else stops it; re-arms it on a file that took the watched name. One stat().
    void InstantSetting();
    // Shows AnsiColours in its menu item and gives it to the view.
    void AnsiColoursSetting();
    // After a check that found status (nullopt: missing): InstantSetting when the watched file, the
    // option or the interval changed since, else only re-arms the file's watch when another file
    // took the name. No system call of its own in the usual case.
    void InstantFollow(const std::optional<FileStatus>& status);
    // Checks the encoding chosen in its submenu and gives it to the loads.
    void EncodingSetting();
    // Rewrites both status panels from the watch state.
    void StatusBarSetting();
    // Applies ScrollBarMode to the view and the check marks.
    void ScrollBarSetting();
    // Puts path at the front of the recent-files list.
    void HistoryUpdate(const QString& path);
    // Rewrites the ten recent-file menu items from the list.
    void HistorySetting();
    // Restores and saves every setting and the list through the settings file.
    void IniRead();
    void IniWrite();
    // Shows settings in the window and the watch state; the window's settings as a record.
    void ApplySettings(const Settings& settings);
    Settings CollectSettings() const;
    // The open dialog for the watched file; the editor choice (true when confirmed); the launch.
    void FileOpenAction();
    bool EditorSettingAction();
    void EditorOpenAction();

    // Event handlers, named as the window's events and menu items. A tick hands its look at the
    // file to Stat1 and returns; the check follows when the look comes back (Stat1Looked). A tick
    // while a look is out does nothing.
    void Timer1Timer();
    void Memo1MouseDown();
    void Memo1MouseUp();
    void Memo1KeyUp();
    // The user moved in the view: the follow of the end pauses or resumes (WatchSession).
    void Memo1ReaderMoved(ReaderMove move);
    // The paused follow's banner was clicked: the follow resumes, the caret at the end.
    void FollowBanner1Click();
    // A copy off the GUI thread: its progress in the status bar; how it ended (FormCommands.cpp).
    void Memo1CopyProgress(int percent);
    void Memo1CopyEnded(CopyOutcome outcome);
    void mnuOpenClick();
    void mnuReReadClick();
    void mnuEditorOpenClick();
    void mnuDeleteClick();
    void mnuHistory00Click(QAction* sender);
    void mnuExitClick();
    void mnuCopyClick();
    void mnuAllClick();
    void mnuFormStyleClick();
    void mnuStatusBarClick();
    void mnuFileNameMyFormatClick();
    void mnuScrollBarClick();
    void mnuScrollBarBothClick();
    void mnuScrollBarHorizontalClick();
    void mnuScrollBarVerticalClick();
    void mnuScrollBarNoneClick();
    void mnuCursorPositionLastClick();
    void mnuFontClick();
    void mnuEditorClick();
    void mnuFilterClick();
    void mnuIntervalClick();
    void mnuDelDialogClick();
    void mnuHighlightClick();
    void mnuHighlightSettingClick();
    void mnuInstantClick();
    void mnuEncodingClick(QAction* sender);
    void mnuClearChangeMarksClick();
    void mnuNextChangeClick();
    void mnuPreviousChangeClick();
    void mnuChangeMarksClick();
    // Escape sequences as colours, or as they stand (FormAnsi.cpp).
    void mnuAnsiColoursClick();
    // Ctrl+F2 marks the caret's line or unmarks it; F2 and Shift+F2 go to the next and the
    // previous marked line, round past either end (FormBookmarks.cpp).
    void mnuBookmarkClick();
    void mnuNextBookmarkClick();
    void mnuPreviousBookmarkClick();
    // The option that puts the watched file's name in the window's title.
    void mnuTitleFileNameClick();
    // The window lost the activation: the marks start again from what it shows.
    void FormDeactivate();
    void mnuHelpClick();
    void mnuVersionClick();
    // The find bar (FormFind.cpp): open it; the next and the previous match.
    void mnuFindClick();
    void mnuFindNextClick();
    void mnuFindPreviousClick();
    // The view's own items (FormView.cpp): the line-number gutter; the caret to a line asked for.
    void mnuLineNumbersClick();
    void mnuGoToLineClick();

    // The state and the components, for the commands' units and for tests.
    WatchState& State() { return state_; }
    const ::ChangeMarks& Marks() const { return marks_; }
    const ::Bookmarks& LineBookmarks() const { return bookmarks_; }
    const WatchSession& Session() const { return session_; }
    TextView* Memo1 = nullptr;
    PollTimer* Timer1 = nullptr;
    DocumentLoader* Loader1 = nullptr;
    ChangeNotifier* Notifier1 = nullptr;
    // The poll's looks at the watched file, off the GUI thread.
    StatWorker* Stat1 = nullptr;
    // Whether a look of the poll is out, its check still to come.
    bool Looking() const;
    FollowBanner* FollowBanner1 = nullptr;
    QLabel* StatusPanel0 = nullptr;
    QLabel* StatusPanel1 = nullptr;
    OpenDialogState OpenDialog1;
    Dialogs Dialog;

    QAction* mnuOpen = nullptr;
    QAction* mnuReRead = nullptr;
    QAction* mnuEditorOpen = nullptr;
    QAction* mnuDelete = nullptr;
    std::array<QAction*, 10> mnuHistory{};
    QAction* mnuExit = nullptr;
    QAction* mnuCopy = nullptr;
    QAction* mnuAll = nullptr;
    QAction* mnuTimeStamp = nullptr;
    QMenu* mnuFileName = nullptr;
    QAction* mnuFilePath = nullptr;
    QAction* mnuLine = nullptr;
    QAction* mnuFormStyle = nullptr;
    QAction* mnuStatusBar = nullptr;
    QAction* mnuFileNameMyFormat = nullptr;
    QAction* mnuScrollBar = nullptr;
    QAction* mnuScrollBarBoth = nullptr;
    QAction* mnuScrollBarHorizontal = nullptr;
    QAction* mnuScrollBarVertical = nullptr;
    QAction* mnuScrollBarNone = nullptr;
    QAction* mnuCursorPositionLast = nullptr;
    QAction* mnuFont = nullptr;
    QAction* mnuEditor = nullptr;
    QAction* mnuFilter = nullptr;
    QAction* mnuInterval = nullptr;
    QAction* mnuDelDialog = nullptr;
    QAction* mnuHighlight = nullptr;
    QAction* mnuHighlightSetting = nullptr;
    QAction* mnuInstant = nullptr;
    QMenu* mnuEncoding = nullptr;
    std::array<QAction*, 7> mnuEncodings{};
    QAction* mnuEncodingInUse = nullptr;
    QAction* mnuClearChangeMarks = nullptr;
    QAction* mnuNextChange = nullptr;
    QAction* mnuPreviousChange = nullptr;
    QAction* mnuChanges = nullptr;
    QAction* mnuChangeMarks = nullptr;
    QAction* mnuAnsiColours = nullptr;
    QAction* mnuBookmark = nullptr;
    QAction* mnuNextBookmark = nullptr;
    QAction* mnuPreviousBookmark = nullptr;
    QAction* mnuTitleFileName = nullptr;
    QAction* mnuHelp = nullptr;
    QAction* mnuVersion = nullptr;
    FindBar* FindBar1 = nullptr;
    QAction* mnuFind = nullptr;
    QAction* mnuFindNext = nullptr;
    QAction* mnuFindPrevious = nullptr;
    // A compressed file's unpacked text, read in its stead; the status bar's note on it.
    ArchiveUnpacker* Archive1 = nullptr;
    QLabel* StatusPanel2 = nullptr;
    QAction* mnuLineNumbers = nullptr;
    QAction* mnuGoToLine = nullptr;
    // The filter: its bar, the pane of the lines it keeps under the view, and their items.
    FilterBar* FilterBar1 = nullptr;
    FilterPane* FilterPane1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QAction* mnuFilterLines = nullptr;
    QAction* mnuFilterFocus = nullptr;

    // The first screen of a big file, shown at once while its index is made (FormFirstScreen.cpp):
    // the loader that reads it off the GUI thread, and the size from which a file gets one.
    DocumentLoader* FirstScreen1 = nullptr;
    qint64 FirstScreenFromBytes = qint64(16) << 20;
    // Whether the view shows a first screen now, and which end of the file.
    bool FirstScreenShown() const;
    bool FirstScreenShowsTail() const;

    // Where the help command looks for its text: the program's folder, "Kelmora15.txt".
    QString HelpPath() const;

    // Stay-on-top as the window's style carries it.
    bool StayOnTop() const;
    void SetStayOnTop(bool onTop);

protected:
    void closeEvent(QCloseEvent* event) override;
    // A file dropped from a file manager is watched as one chosen in the open dialog.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // LoadFile for the file as status (taken at loadStart) found it: what a poll that has just
    // looked at the file loads, without looking again.
    LoadKind LoadSeenFile(const std::optional<FileStatus>& status, std::int64_t loadStart);
    void CreateComponents();
    void CreateMenus();
    void CreateEncodingMenu(QMenu* options);
    void FormCreate();
    void FormDestroy();
    // The steps after a file was chosen: to the front of the list, then loaded.
    void WatchChosenFile();
    // The view is cleared for a file that is gone; its return will be loaded whatever its times.
    void ClearForMissingFile();
    // Drops a load running off the GUI thread, if any.
    void CancelLoad();
    // The one body of the four scroll-bar items: mode is shown and checked.
    void ScrollBarClick(::ScrollBarMode mode);
    // Whether the file under the load running now is no longer what that load is reading.
    bool LoadUnderWayChanged(const FileSignature& now) const;
    // A tick's check at once, its errors reported. A change is known to have come: with a look out
    // already, one more look follows it (that look may have been taken before the change).
    void CheckNow();
    // A tick's look came back: the check on what it found (status; nullopt: missing), unless the
    // window closed, another file is watched, or a load looked at the file since it was started.
    void Stat1Looked(const QString& path, const std::optional<FileStatus>& status);
    // The caret one character before the end of the text, as a load with caret-to-end puts it,
    // its row scrolled into view but never its column: a load does not scroll the view sideways.
    // CaretPos becomes the text's length.
    void CaretToEnd();
    // Shows the banner while the follow of the end is paused, with the lines come since; hides it
    // otherwise.
    void FollowSetting();
    // Panel 0 tells how far a load off the GUI thread has come; its text comes back after.
    void ShowLoadProgress(const QString& text);
    void EndLoadProgress();
    // LoadFile's steps after the read: the text, the caret, the status bar, the Info captions.
    // loaded is the loader's result, for the rewrite compared in its job.
    void ShowLoadedText(LoadKind kind, const std::shared_ptr<TextDocument>& document, const QString& error,
                        int errorNumber, const DocumentLoadResult& loaded);
    // The find bar, its menu items, and what its searches do (FormFind.cpp).
    void CreateFindBar();
    void CreateFindMenuItems(QMenu* edit);
    void FindQueryChanged();
    void FindClosed();
    void FindCountShown();
    void FindCounted();
    void FindStart(bool forward);
    void FindFound(const SearchResult& result);
    // The text shown changed by a load of this kind: counts, searches and the current match follow.
    void FindAfterLoad(LoadKind kind);
    // The marks after a load of kind that replaced before in the view; rewrite is how a Replaced
    // load kept before's lines, compared off the GUI thread (null: none was made).
    void ChangeMarksLoaded(LoadKind kind, const std::shared_ptr<TextDocument>& before, const RewriteMap* rewrite);
    // Shows the marks (or none) in the view, the Info item and the option's check mark.
    void ChangeMarksSetting();
    // The caret to the next (or previous) marked run.
    void ChangeJump(bool forward);
    // Whether the active window is this one or a dialog of its own.
    bool OwnWindowActive() const;
    // Compressed files (FormArchive.cpp): the unpacker and its panel; a load that waits for the
    // unpacking (returns Unchanged); the unpacking done, the load goes on; the note on the text
    // shown; what the Info menu's encoding item adds for an archive (" (gzip)").
    void CreateArchive();
    LoadKind ArchiveUnpacking();
    void ArchiveUnpacked();
    void ArchiveNoteSetting();
    QString ArchiveEncodingSuffix() const;
    // The bookmarks' menu items; the caret to the next (or previous) mark (FormBookmarks.cpp).
    void CreateBookmarkMenuItems(QMenu* edit);
    void BookmarkJump(bool forward);
    // The caret to the start of line, scrolled into view: a move of the user's.
    void JumpToLine(qint64 line);
    // The bookmarks after a load: those kept for the file when the text is another file's (or
    // the file's back after it was missing), else those that a rewrite kept (rewrite, when the
    // load was one); kept for the file, and shown.
    void BookmarksLoaded(bool anotherText, const RewriteMap* rewrite);
    // The watched file's marks into those kept for the recent files.
    void KeepBookmarks();
    // The watched file went missing: its marks are gone, in the window and in those kept.
    void DropBookmarks();
    // Shows the marks in the view's scroll bar.
    void BookmarksSetting();
    // The window's title, with the watched file's name before it when the option is on.
    void TitleSetting();
    // The filter (FormFilter.cpp): the bar and the pane under the view, the items "&" and F6;
    // Enter in the bar filters the text shown anew; a row asked for shows its line in the view;
    // after a load, an append is filtered from where the filter had come, a rewrite anew, another
    // file drops the filter and hides the pane.
    void CreateFilterPane();
    void CreateFilterMenuItems(QMenu* edit);
    void mnuFilterLinesClick();
    void mnuFilterFocusClick();
    void FilterApply();
    void FilterClosed();
    void FilterRowsFound(qint64 firstRow);
    void FilterRowActivated(qint64 row);
    void FilterAfterLoad(LoadKind kind);
    // The user moved in the view: a caret moved to a line the pane holds takes the pane's current
    // row there.
    void FilterViewMoved(ReaderMove move);
    void FilterDrop();
    // ブックマークも表示 turned on or off, or a bookmark set or cleared: the pane's rows merged
    // again with the marks, without searching the file.
    void FilterMarksChanged();

    // The first screen (FormFirstScreen.cpp). A load of size bytes of path begins: its first
    // screen is read when it is big and the view shows no text of it yet.
    void CreateFirstScreen();
    void FirstScreenStart(const QString& path, qint64 size);
    // A first screen's read (or growth) is done: shown when it is the end wanted.
    void FirstScreenRead(const DocumentLoadResult& result);
    void FirstScreenShow(FirstScreenEnd end);
    void FirstScreenAsk(FirstScreenEnd end);
    // A look while the load runs found size bytes: the tail's screen shows what was appended.
    void FirstScreenGrow(qint64 size);
    // What a load continues or compares with: the text shown, or the one before a first screen.
    std::shared_ptr<TextDocument> LoadBase() const;
    // The load's text arrives: the view shows what it showed before the first screen again (for
    // ShowLoadedText), and the place the user had in the screen is returned, for FirstScreenKeep
    // to put on the same bytes of the text once it is shown.
    struct FirstScreenPlace {
        FilePlace caret;
        FilePlace top;
        // What the view showed before the screen: a load that showed nothing new leaves it there.
        std::shared_ptr<const TextDocument> before;
    };
    std::optional<FirstScreenPlace> FirstScreenLeave();
    void FirstScreenKeep(const std::optional<FirstScreenPlace>& place);
    // Drops the first screen, if any (the load is cancelled): the view shows what it had before.
    void FirstScreenDrop();
    // Ctrl+Home and Ctrl+End on a first screen: the other end of the file. Whether it took the key.
    bool FirstScreenKey(const QKeyEvent* key);
    friend class FirstScreenState;
    FirstScreenState* firstScreen_ = nullptr;

    StartupArguments startup_;
    WatchState state_;
    // The settings as IniRead found them: a save tells what this run changed from what another
    // window saved meanwhile by them. A value the window had to bring within bounds counts as
    // changed, so it is saved as the window holds it.
    Settings settingsAtStart_;
    bool saved_ = false;
    // The watch loop's memory between a look, its load and the caret after it; the follow.
    WatchSession session_;
    // Runs while a racy compare waits (WatchSession::Tick), then looks again.
    QTimer* deferTimer_ = nullptr;
    // When the look out was started (a load records the look's time); whether a change reported
    // while it was out asks for one more.
    std::int64_t lookStart_ = 0;
    bool lookAgain_ = false;
    // The size of the text shown when the load under way began, and the first byte the last load
    // read (an append reads only what follows the old end).
    qint64 sizeBeforeLoad_ = 0;
    qint64 lastLoadReadFrom_ = 0;
    bool progressShown_ = false;
    // The load off the GUI thread: its file and how far it has read.
    QString loadingPath_;
    qint64 loadedSoFar_ = 0;
    QString textBeforeProgress_;
    // The file the encoding choice holds for; another file is read with the choice back at auto.
    QString encodingFile_;
    // Since the start of the load under way, for the load log.
    QElapsedTimer loadTimer_;
    FindState find_;
    // The marks, the file they are about, and whether the next load starts them over.
    ::ChangeMarks marks_;
    QString marksFile_;
    bool marksStartOver_ = true;
    // The marked lines of the file the marks are about.
    ::Bookmarks bookmarks_;
    // The filter's search, and the file it filters (another file drops it).
    LiveSearch* filterLive_ = nullptr;
    QString filterFile_;
    // What the pane shows: the filter's rows, with the bookmarked lines when they are asked for.
    ::MarksAndMatches filterRows_;
    // With the timing log on: when a filter's first rows are painted (FormFilter.cpp).
    FilterTimingProbe* filterTiming_ = nullptr;
    // The pane's height when it is shown, as the settings keep it.
    int filterPaneHeight_ = 160;
};

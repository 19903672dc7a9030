#include "Rezuraz_uded.h"

#include "ArchiveUnpacker.h"
#include "ChangeNotifier.h"
#include "DocumentLoader.h"

#include "DesignedFont.h"
#include "EncodingChoice.h"
#include "Errors.h"
#include "FilterPane.h"
#include "FollowBanner.h"
#include "FrameGate.h"
#include "FullPath.h"
#include "KelmoraApplication.h"
#include "Logging.h"
#include "LoopProbe.h"
#include "Messages.h"
#include "PathCodec.h"
#include "PathParts.h"
#include "PollTimer.h"
#include "StatWorker.h"
#include "TextView.h"
#include "TextViewAccessible.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMetaObject>
#include <QStatusBar>
#include <QTimer>

#include <cerrno>
#include <utility>

namespace {

const char* LoadKindName(LoadKind kind) {
    switch (kind) {
    case LoadKind::Unchanged: return "unchanged";
    case LoadKind::Appended: return "appended";
    case LoadKind::Replaced: return "replaced";
    case LoadKind::Missing: return "missing";
    case LoadKind::Failed: return "failed";
    }
    return "?";
}

constexpr int DesignedPanelWidth = 50;
constexpr int StartedPanelWidth = 120;
// A load with more than this to read shows its progress from the start.
constexpr qint64 LoadProgressAtOnceBytes = qint64(16) << 20;

QAction* AddItem(QMenu* menu, const QString& caption, QKeySequence shortcut, TForm1* form, void (TForm1::*handler)()) {
    QAction* item = menu->addAction(caption);
    if (!shortcut.isEmpty()) item->setShortcut(shortcut);
    if (handler) QObject::connect(item, &QAction::triggered, form, Guarded(form, handler));
    return item;
}

QAction* AddCheckItem(QMenu* menu, const QString& caption, QKeySequence shortcut, TForm1* form,
                      void (TForm1::*handler)()) {
    QAction* item = AddItem(menu, caption, shortcut, form, handler);
    item->setCheckable(true);
    return item;
}

QKeySequence Ctrl(Qt::Key key) {
    return QKeySequence(Qt::CTRL | key);
}

}  // namespace

TForm1::TForm1(StartupArguments startup, Dialogs dialogs, QWidget* parent)
    : QMainWindow(parent), Dialog(std::move(dialogs)), startup_(std::move(startup)) {
    CreateComponents();
    CreateMenus();
    FormCreate();
}

TForm1::~TForm1() {
    FormDestroy();
}

void TForm1::CreateComponents() {
    setWindowTitle(WindowTitleText(QString()));
    setAcceptDrops(true);
    setFont(DesignedFont());
    move(264, 136);
    resize(600, 200);
    // The checks of a busy log come faster than the display shows frames: repaints at its pace.
    new FrameGate(this);

    Memo1 = new TextView(this);
    Memo1->SetFont(DesignedFont());
    setCentralWidget(Memo1);
    Memo1->setFocus();
    // A screen reader reads the text and follows its caret.
    AttachAccessibility(Memo1);
    connect(Memo1, &TextView::MousePressed, this, Guarded(this, &TForm1::Memo1MouseDown));
    connect(Memo1, &TextView::MouseReleased, this, Guarded(this, &TForm1::Memo1MouseUp));
    connect(Memo1, &TextView::KeyReleased, this, Guarded(this, &TForm1::Memo1KeyUp));
    connect(Memo1, &TextView::ReaderMoved, this, Guarded([this](ReaderMove move) { Memo1ReaderMoved(move); }));
    FollowBanner1 = new FollowBanner(Memo1);
    connect(FollowBanner1, &FollowBanner::Clicked, this, Guarded(this, &TForm1::FollowBanner1Click));
    // Bytes read back for the view no longer match what was loaded: the file changed under it.
    // It is checked at the notifications' pace, not at once: a file that reads otherwise every
    // time would otherwise be loaded at every paint of what it loaded.
    connect(
        Memo1, &TextView::ContentStale, this,
        [this] {
            state_.Loaded.signature.reset();
            Notifier1->Report();
        },
        Qt::QueuedConnection);
    connect(Memo1, &TextView::CopyProgress, this, Guarded([this](int percent) { Memo1CopyProgress(percent); }));
    connect(Memo1, &TextView::CopyEnded, this, Guarded([this](CopyOutcome outcome) { Memo1CopyEnded(outcome); }));

    StatusPanel0 = new QLabel(this);
    StatusPanel1 = new QLabel(this);
    for (QLabel* panel : {StatusPanel0, StatusPanel1}) {
        // A path is shown as it is, never taken for markup.
        panel->setTextFormat(Qt::PlainText);
        panel->setTextInteractionFlags(Qt::NoTextInteraction);
        // A label asks for its whole text as its least width, and a status bar squeezed below
        // that lets its panels draw over each other; a panel that may shrink clips its text.
        panel->setMinimumWidth(0);
    }
    // Read with what they show, so a reader hears which panel it is.
    StatusPanel0->setAccessibleDescription(QStringLiteral("タイムスタンプ"));
    StatusPanel1->setAccessibleDescription(QStringLiteral("ファイル"));
    StatusPanel1->setSizePolicy(QSizePolicy::Ignored, StatusPanel1->sizePolicy().verticalPolicy());
    StatusPanel0->setFixedWidth(DesignedPanelWidth);
    statusBar()->addWidget(StatusPanel0);
    statusBar()->addWidget(StatusPanel1, 1);

    CreateFindBar();
    CreateFilterPane();

    Timer1 = new PollTimer(this);
    connect(Timer1, &PollTimer::Tick, this, Guarded(this, &TForm1::Timer1Timer));
    Stat1 = new StatWorker(this);
    connect(
        Stat1, &StatWorker::Looked, this,
        Guarded([this](const QString& path, const std::optional<FileStatus>& status) { Stat1Looked(path, status); }));

    // A reported change goes the way of a tick: signature, load, caret, captions.
    Notifier1 = new ChangeNotifier(this);
    connect(Notifier1, &ChangeNotifier::Changed, this, [this] { CheckNow(); });

    deferTimer_ = new QTimer(this);
    deferTimer_->setSingleShot(true);
    // Never early: a look before the racy window has passed would be racy again.
    deferTimer_->setTimerType(Qt::PreciseTimer);
    connect(deferTimer_, &QTimer::timeout, this, [this] {
        if (Timer1->Ticking()) CheckNow();
    });

    Loader1 = new DocumentLoader(this);
    connect(Loader1, &DocumentLoader::Finished, this,
            Guarded([this](const DocumentLoadResult& result) { LoadFinished(result); }));
    connect(Loader1, &DocumentLoader::Progress, this, Guarded([this](qint64, qint64 done, qint64 total) {
                loadedSoFar_ = done;
                if (total > 0) ShowLoadProgress(LoadProgressText(int(done * 100 / total)));
            }));
    CreateArchive();
    // The timing log's measure of how long the window goes without answering.
    StartLoopProbe(this);
    CreateFirstScreen();
}

void TForm1::CreateMenus() {
    QMenu* mnuFile = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    mnuOpen = AddItem(mnuFile, QStringLiteral("監視対象ファイル(テキスト)を開く(&O)"), Ctrl(Qt::Key_O), this,
                      &TForm1::mnuOpenClick);
    mnuReRead = AddItem(mnuFile, QStringLiteral("監視対象ファイルを再読込する(&R)"), Ctrl(Qt::Key_R), this,
                        &TForm1::mnuReReadClick);
    mnuFile->addSeparator();
    mnuEditorOpen = AddItem(mnuFile, QStringLiteral("監視対象ファイルを指定エディタで開く(&E)"), Ctrl(Qt::Key_E), this,
                            &TForm1::mnuEditorOpenClick);
    mnuFile->addSeparator();
    mnuDelete = AddItem(mnuFile, QStringLiteral("監視対象ファイルを削除する(&D)"), Ctrl(Qt::Key_D), this,
                        &TForm1::mnuDeleteClick);
    mnuFile->addSeparator();
    for (int k = 0; k < 10; ++k) {
        QAction* item = mnuFile->addAction(QString());
        item->setData(k);  // the slot index, as the items' Tag
        item->setVisible(false);
        connect(item, &QAction::triggered, this, Guarded([this, item] { mnuHistory00Click(item); }));
        mnuHistory[k] = item;
    }
    mnuFile->addSeparator();
    mnuExit = AddItem(mnuFile, QStringLiteral("終了(&X)"), Ctrl(Qt::Key_X), this, &TForm1::mnuExitClick);

    QMenu* mnuEdit = menuBar()->addMenu(QStringLiteral("編集(&E)"));
    mnuCopy = AddItem(mnuEdit, QStringLiteral("コピー(&C)"), Ctrl(Qt::Key_C), this, &TForm1::mnuCopyClick);
    mnuAll = AddItem(mnuEdit, QStringLiteral("すべて選択(&A)"), Ctrl(Qt::Key_A), this, &TForm1::mnuAllClick);
    CreateFindMenuItems(mnuEdit);
    CreateFilterMenuItems(mnuEdit);
    mnuGoToLine = AddItem(mnuEdit, QStringLiteral("行へ移動(&G)..."), Ctrl(Qt::Key_G), this, &TForm1::mnuGoToLineClick);
    mnuEdit->addSeparator();
    mnuClearChangeMarks =
        AddItem(mnuEdit, QStringLiteral("変更マークを消す(&K)"), {}, this, &TForm1::mnuClearChangeMarksClick);
    mnuNextChange =
        AddItem(mnuEdit, QStringLiteral("次の変更へ(&D)"), QKeySequence(Qt::Key_F8), this, &TForm1::mnuNextChangeClick);
    mnuPreviousChange = AddItem(mnuEdit, QStringLiteral("前の変更へ(&U)"), QKeySequence(Qt::SHIFT | Qt::Key_F8), this,
                                &TForm1::mnuPreviousChangeClick);
    CreateBookmarkMenuItems(mnuEdit);

    // The Info items only display what the last load found.
    QMenu* mnuInfo = menuBar()->addMenu(QStringLiteral("情報(&I)"));
    mnuTimeStamp = mnuInfo->addAction(QStringLiteral("タイムスタンプ(&T)"));
    mnuFileName = mnuInfo->addMenu(QStringLiteral("ファイル名(&F)"));
    mnuFilePath = mnuFileName->addAction(QStringLiteral("フルパス(&P)"));
    mnuLine = mnuInfo->addAction(QStringLiteral("行数(&L)"));
    mnuEncodingInUse = mnuInfo->addAction(QStringLiteral("&Encoding : "));
    mnuChanges = mnuInfo->addAction(QStringLiteral("&Changes : 0"));

    QMenu* mnuOption = menuBar()->addMenu(QStringLiteral("オプション(&O)"));
    mnuFormStyle = AddCheckItem(mnuOption, QStringLiteral("常時手前に表示(&1)"), Ctrl(Qt::Key_1), this,
                                &TForm1::mnuFormStyleClick);
    // Under Wayland the compositor keeps windows on top, not the program: the item says how.
    if (const QString tip = StayOnTopToolTip(QGuiApplication::platformName()); !tip.isEmpty()) {
        mnuFormStyle->setToolTip(tip);
        mnuOption->setToolTipsVisible(true);
    }
    mnuStatusBar = AddCheckItem(mnuOption, QStringLiteral("ステータスバー(&2)"), Ctrl(Qt::Key_2), this,
                                &TForm1::mnuStatusBarClick);
    mnuFileNameMyFormat = AddCheckItem(mnuOption, QStringLiteral("ステータスバーのファイル名を左に寄せる(&3)"),
                                       Ctrl(Qt::Key_3), this, &TForm1::mnuFileNameMyFormatClick);
    QMenu* scrollBars = mnuOption->addMenu(QStringLiteral("スクロールバー(&4)"));
    mnuScrollBar = scrollBars->menuAction();
    mnuScrollBar->setShortcut(Ctrl(Qt::Key_4));
    connect(mnuScrollBar, &QAction::triggered, this, Guarded(this, &TForm1::mnuScrollBarClick));
    mnuScrollBarBoth = AddCheckItem(scrollBars, QStringLiteral("Both"), {}, this, &TForm1::mnuScrollBarBothClick);
    mnuScrollBarHorizontal =
        AddCheckItem(scrollBars, QStringLiteral("Horizontal"), {}, this, &TForm1::mnuScrollBarHorizontalClick);
    mnuScrollBarVertical =
        AddCheckItem(scrollBars, QStringLiteral("Vertical"), {}, this, &TForm1::mnuScrollBarVerticalClick);
    mnuScrollBarNone = AddCheckItem(scrollBars, QStringLiteral("None"), {}, this, &TForm1::mnuScrollBarNoneClick);
    mnuOption->addSeparator();
    mnuCursorPositionLast = AddCheckItem(mnuOption, QStringLiteral("カーソルを最終行に(&L)"), Ctrl(Qt::Key_L), this,
                                         &TForm1::mnuCursorPositionLastClick);
    mnuFont = AddItem(mnuOption, QStringLiteral("フォント(&N)"), Ctrl(Qt::Key_N), this, &TForm1::mnuFontClick);
    mnuEditor = AddItem(mnuOption, QStringLiteral("エディタ指定(&I)"), Ctrl(Qt::Key_I), this, &TForm1::mnuEditorClick);
    mnuFilter = AddItem(mnuOption, QStringLiteral("ファイルを開くフィルタ(&F)"), Ctrl(Qt::Key_F), this,
                        &TForm1::mnuFilterClick);
    mnuInterval =
        AddItem(mnuOption, QStringLiteral("監視タイマー(&T)"), Ctrl(Qt::Key_T), this, &TForm1::mnuIntervalClick);
    mnuDelDialog = AddCheckItem(mnuOption, QStringLiteral("対象ファイル削除時に確認する(&W)"), Ctrl(Qt::Key_W), this,
                                &TForm1::mnuDelDialogClick);
    mnuOption->addSeparator();
    mnuHighlight = AddCheckItem(mnuOption, QStringLiteral("ハイライト(&G)"), {}, this, &TForm1::mnuHighlightClick);
    mnuHighlightSetting =
        AddItem(mnuOption, QStringLiteral("ハイライト設定(&J)..."), {}, this, &TForm1::mnuHighlightSettingClick);
    mnuInstant = AddCheckItem(mnuOption, QStringLiteral("変更を即時に反映(&R)"), {}, this, &TForm1::mnuInstantClick);
    CreateEncodingMenu(mnuOption);
    mnuChangeMarks =
        AddCheckItem(mnuOption, QStringLiteral("変更行を強調表示(&M)"), {}, this, &TForm1::mnuChangeMarksClick);
    mnuAnsiColours = AddCheckItem(mnuOption, QStringLiteral("エスケープシーケンスを色で表示(&E)"), {}, this,
                                  &TForm1::mnuAnsiColoursClick);
    mnuLineNumbers =
        AddCheckItem(mnuOption, QStringLiteral("行番号を表示(&U)"), {}, this, &TForm1::mnuLineNumbersClick);
    mnuTitleFileName = AddCheckItem(mnuOption, QStringLiteral("タイトルにファイル名を表示(&Y)"), {}, this,
                                    &TForm1::mnuTitleFileNameClick);

    QMenu* mnuH = menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
    mnuHelp = AddItem(mnuH, QStringLiteral("ヘルプ(&H)"), Ctrl(Qt::Key_H), this, &TForm1::mnuHelpClick);
    mnuVersion = AddItem(mnuH, QStringLiteral("バージョン情報(&V)"), Ctrl(Qt::Key_V), this, &TForm1::mnuVersionClick);
}

void TForm1::FormCreate() {
    state_.History = ::History();
    IniRead();
    if (!startup_.arguments.isEmpty()) {
        state_.TargetFile = ExpandFullPath(startup_.arguments.constFirst(), startup_.currentDir);
    } else {
        state_.TargetFile = state_.History[0];
    }
    HistoryUpdate(state_.TargetFile);
    HistorySetting();
    // The encoding kept in the settings is for the file watched at start.
    encodingFile_ = state_.TargetFile;
    // A failed first load is reported and start-up goes on, so the file is still polled.
    try {
        if (WatchedFileExists(state_.TargetFile)) {
            LoadFile();
        } else {
            state_.TimeStamp.clear();
            StatusBarSetting();
        }
    } catch (const std::exception& error) {
        ReportError(error);
    }
    HistorySetting();
    // The designed width fitted the timestamp in the original face; a wider one needs more room.
    const int timeStampWidth = StatusPanel0->fontMetrics().horizontalAdvance(QStringLiteral("0000/00/00 00:00:00")) +
                               2 * StatusPanel0->fontMetrics().averageCharWidth();
    StatusPanel0->setFixedWidth(qMax(StartedPanelWidth, timeStampWidth));
    Timer1->SetEnabled(true);
    InstantSetting();
}

void TForm1::FormDestroy() {
    if (saved_) return;
    saved_ = true;
    Timer1->SetEnabled(false);
    // A look still out finds the window closed: its check is not made.
    Stat1->Drop();
    InstantSetting();
    // No unpacked text outlives the window.
    Archive1->Release();
    try {
        IniWrite();
    } catch (const std::exception& error) {
        ReportError(error);
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    FormDestroy();
    event->accept();
}

LoadKind TForm1::LoadFile() {
    const std::int64_t loadStart = WallClockNs();
    InstantSetting();
    // This look is newer than a tick's still out, whose check would act on an older state.
    Stat1->Drop();
    return LoadSeenFile(StatWatchedFile(state_.TargetFile), loadStart);
}

LoadKind TForm1::LoadSeenFile(const std::optional<FileStatus>& status, std::int64_t loadStart) {
    if (!status) return LoadKind::Missing;
    if (state_.TargetFile != encodingFile_) {
        encodingFile_ = state_.TargetFile;
        state_.Encoding = QStringLiteral("auto");
        EncodingSetting();
    }
    if (Loader1->IsLoading()) {
        // A load of this file under way reads what has been added so far, and whatever comes
        // after is indexed as an append once it ends; starting over would never let a busy
        // file be shown. Only a load of another file, or of bytes that changed, is dropped.
        if (loadingPath_ == state_.TargetFile && !LoadUnderWayChanged(status->signature)) {
            session_.CheckAfterLoad();
            FirstScreenGrow(status->signature.size);
            return LoadKind::Unchanged;
        }
        CancelLoad();
    }
    const std::shared_ptr<TextDocument> base = session_.TakeReadAnew() ? nullptr : LoadBase();
    // Recorded before the read, so a write during the read is seen by the next tick.
    state_.TimeStamp = status->timeStamp;
    const LoadRecord record = RecordLoad(status->signature, loadStart);
    state_.Loaded = record;
    // A file that cannot be read is not tried again until it changes, however recent its time.
    state_.Loaded.racy = false;
    // A second look compares what the racy load read, and the first block: an append trusts the
    // bytes before the old end once its first and last blocks match, and a second look that read
    // a busy gigabyte whole after every append would cost more than all the appends.
    const qint64 compareFrom = session_.LoadBegins(record) ? lastLoadReadFrom_ : 0;
    // A compressed file is read through its unpacked text, made off the GUI thread first. Its
    // first bytes are looked at by the load (a read), not here.
    const std::optional<ReadTarget> target = Archive1->KnownTarget(state_.TargetFile, status->signature);
    if (!target) return ArchiveUnpacking();
    // An archive is written whole, never appended to: its new text is compared with the one shown
    // only when both are of one size.
    const std::shared_ptr<TextDocument> readBase =
        target->format == ArchiveFormat::None || (base && base->ByteSize() == target->size) ? base : nullptr;
    sizeBeforeLoad_ = readBase ? readBase->ByteSize() : 0;
    loadTimer_.start();
    qCDebug(LoadLog, "load: %s, %lld bytes", qUtf8Printable(PathForDisplay(state_.TargetFile)),
            static_cast<long long>(target->size));

    // Every read of the file runs off the GUI thread, however small: a file on a mount that
    // stalls (a network share, a FUSE file system) would otherwise freeze the window. The rest of
    // the load follows in LoadFinished; the window shows what it has meanwhile. A rewrite is
    // compared with the text shown in the same job, for its reads of the new file.
    FirstScreenStart(target->path, target->size);
    loadingPath_ = state_.TargetFile;
    loadedSoFar_ = 0;
    Loader1->SetEncoding(ChosenEncoding(state_.Encoding));
    Loader1->SetTellArchives(target->format == ArchiveFormat::None);
    Loader1->Load(target->path, readBase, compareFrom, LoadBase());
    // A load with much to read says so at once; an append of a few lines is over before the
    // status bar could be read, and its first progress report comes only if it lasts.
    if (target->size - sizeBeforeLoad_ > LoadProgressAtOnceBytes) ShowLoadProgress(LoadProgressText());
    return LoadKind::Unchanged;
}

void TForm1::LoadFinished(const DocumentLoadResult& result) {
    EndLoadProgress();
    // Changes seen while it ran are looked at now, as a tick would.
    if (session_.TakeCheckAfterLoad())
        QMetaObject::invokeMethod(
            this, [this] { CheckNow(); }, Qt::QueuedConnection);
    if (result.kind == LoadKind::Missing) {
        // Replaced or removed while it was read: missing, as the next tick would find it.
        qCDebug(LoadLog, "load: the file went missing after %lld ms", static_cast<long long>(loadTimer_.elapsed()));
        ClearForMissingFile();
        return;
    }
    if (result.archive != ArchiveFormat::None) {
        // Its bytes are not its text: no screen of them stands.
        FirstScreenDrop();
        // An archive: unpacked off the GUI thread (Target looks at its first bytes again, once
        // an archive), and read through its text when that is made.
        if (state_.Loaded.signature && !Archive1->Target(state_.TargetFile, *state_.Loaded.signature)) {
            ArchiveUnpacking();
            return;
        }
        if (LoadFile() == LoadKind::Missing) ClearForMissingFile();
        return;
    }
    // A first screen shown meanwhile gives way to the text, on the same bytes.
    const std::optional<FirstScreenPlace> place = FirstScreenLeave();
    ShowLoadedText(result.kind, result.document, result.error, result.errorNumber, result);
    FirstScreenKeep(place);
}

bool TForm1::LoadUnderWayChanged(const FileSignature& now) const {
    const std::optional<FileSignature>& then = state_.Loaded.signature;
    if (!then) return true;
    // Another file under the name, or one cut shorter than what was read of it.
    return now.device != then->device || now.inode != then->inode || now.size < loadedSoFar_;
}

void TForm1::CheckNow() {
    RunGuarded([this] {
        if (Stat1->Looking()) {
            lookAgain_ = true;
            return;
        }
        Timer1Timer();
    });
}

bool TForm1::Looking() const {
    return Stat1->Looking();
}

void TForm1::ShowLoadedText(LoadKind kind, const std::shared_ptr<TextDocument>& document, const QString& error,
                            int errorNumber, const DocumentLoadResult& loaded) {
    qCDebug(LoadLog, "load: %s after %lld ms%s", LoadKindName(kind), static_cast<long long>(loadTimer_.elapsed()),
            kind == LoadKind::Failed ? qPrintable(QStringLiteral(": ") + error) : "");
    if (kind == LoadKind::Failed) throw KelmoraError(error, errorNumber);
    state_.Loaded.racy = session_.RacyWhenLoaded();
    state_.Loaded.unsized =
        state_.Loaded.signature && SignatureTellsNothing(*state_.Loaded.signature, document->ByteSize());
    // A second look that found nothing new is no load for the user: the caret stays put.
    if (session_.Verifying() && kind == LoadKind::Unchanged) return;
    lastLoadReadFrom_ = kind == LoadKind::Appended ? sizeBeforeLoad_ : 0;
    // The same bytes as shown: the view, its scroll position included, stays as it is.
    const std::shared_ptr<TextDocument> before = Memo1->Document();
    if (kind != LoadKind::Unchanged) Memo1->ShowDocument(document);
    FindAfterLoad(kind);
    // The compare made in the load's job serves only if it was made with the text shown now.
    const RewriteMap* rewrite = loaded.rewrite && loaded.rewriteOf == before ? &*loaded.rewrite : nullptr;
    FilterAfterLoad(kind);
    ChangeMarksLoaded(kind, before, rewrite);

    // Caret-to-end follows the end until the user leaves it; then, and with caret-to-end off, the
    // caret stays where the user left it (WatchSession::CaretAfterLoad).
    session_.Shown(state_.TargetFile);
    switch (session_.CaretAfterLoad(state_.CursorPositionLast, kind == LoadKind::Replaced, Memo1->MouseHeld())) {
    case LoadCaret::ToEnd: CaretToEnd(); break;
    case LoadCaret::ToEndOnRelease: state_.CaretPos = Memo1->TextLength(); break;
    case LoadCaret::Remembered: Memo1->SetCaret(state_.CaretPos); break;
    case LoadCaret::Stay: break;
    }
    FollowSetting();
    StatusBarSetting();
    mnuTimeStamp->setText(QStringLiteral("&TimeStamp : ") + state_.TimeStamp);
    mnuFileName->setTitle(QStringLiteral("&FileName : ") + PathForDisplay(FileNamePart(state_.TargetFile)));
    mnuLine->setText(QStringLiteral("&LinesCount : %1行").arg(Memo1->LineCount()));
    mnuFilePath->setText(QStringLiteral("&Path : ") + PathForDisplay(state_.TargetFile));
    mnuEncodingInUse->setText(QStringLiteral("&Encoding : ") + EncodingInUseName(Memo1->Document()->Encoding()) +
                              ArchiveEncodingSuffix());
    ArchiveNoteSetting();
    AnnounceLoad(Memo1, kind != LoadKind::Replaced);
}

void TForm1::StatusBarSetting() {
    StatusPanel0->setText(state_.TimeStamp);
    StatusPanel1->setText(PathForDisplay(state_.FileNameMyFormat ? FileLabel(state_.TargetFile) : state_.TargetFile));
    TitleSetting();
}

void TForm1::ScrollBarSetting() {
    const ScrollBarMode mode = state_.ScrollBarMode;
    Memo1->SetScrollBars(mode == ScrollBarMode::Horizontal ? TextView::ScrollBars::Horizontal
                         : mode == ScrollBarMode::Vertical ? TextView::ScrollBars::Vertical
                         : mode == ScrollBarMode::Both     ? TextView::ScrollBars::Both
                                                           : TextView::ScrollBars::None);
    mnuScrollBarHorizontal->setChecked(mode == ScrollBarMode::Horizontal);
    mnuScrollBarVertical->setChecked(mode == ScrollBarMode::Vertical);
    mnuScrollBarBoth->setChecked(mode == ScrollBarMode::Both);
    // A stored number outside the four shows no bars and checks None.
    mnuScrollBarNone->setChecked(mode != ScrollBarMode::Horizontal && mode != ScrollBarMode::Vertical &&
                                 mode != ScrollBarMode::Both);
}

void TForm1::Timer1Timer() {
    // The stat runs off the GUI thread: on a mount that answers one request at a time it waits
    // behind a slow read, and the window would wait with it. A tick while it is out is not queued:
    // the look that comes back is as new as any it would have started.
    if (Stat1->Looking()) return;
    // Taken before the look, as a load takes it: the look's status is the one the load records.
    lookStart_ = WallClockNs();
    Stat1->Look(state_.TargetFile);
}

void TForm1::Stat1Looked(const QString& path, const std::optional<FileStatus>& status) {
    // Nothing is checked once the window closed.
    if (saved_) return;
    // A change reported while this look was out is looked at by one more, after this check.
    if (std::exchange(lookAgain_, false))
        QMetaObject::invokeMethod(
            this, [this] { CheckNow(); }, Qt::QueuedConnection);
    // What it found is another file's.
    if (path != state_.TargetFile) return;
    const std::int64_t loadStart = lookStart_;
    InstantFollow(status);
    const ShownText shown{Memo1->Document()->ByteSize(), Loader1->IsLoading(), deferTimer_->isActive()};
    const std::int64_t now = WallClockNs();
    const TickDecision decision = session_.Tick(status, state_.Loaded, state_.TimeStamp, shown, now);
    if (decision.step == TickStep::ClearView) {
        qCDebug(WatchLog, "poll: %s is missing, view cleared", qUtf8Printable(PathForDisplay(state_.TargetFile)));
        ClearForMissingFile();
        return;
    }
    qCDebug(WatchLog, "poll: shown %s, now %s, size %lld, racy %d: %s", qUtf8Printable(state_.TimeStamp),
            qUtf8Printable(status->timeStamp), static_cast<long long>(status->signature.size), int(state_.Loaded.racy),
            PollActionName(decision.action));
    switch (decision.step) {
    case TickStep::ClearView:
    case TickStep::Nothing: return;
    case TickStep::Wait:
        if (const std::optional<std::int64_t> until = decision.waitUntilNs) {
            const std::int64_t waitMs = (*until - now) / 1'000'000 + 1;
            qCDebug(WatchLog, "poll: a compare of %lld bytes waits %lld ms for the racy window",
                    static_cast<long long>(status->signature.size), static_cast<long long>(waitMs));
            deferTimer_->start(int(waitMs));
        }
        return;
    case TickStep::Load: deferTimer_->stop(); break;
    case TickStep::Verify: break;
    }
    if (LoadSeenFile(status, loadStart) == LoadKind::Missing) ClearForMissingFile();
}

void TForm1::ClearForMissingFile() {
    InstantSetting();
    CancelLoad();
    // The unpacked text of an archive that is gone goes too.
    Archive1->Release();
    ArchiveNoteSetting();
    Memo1->Clear();
    AnnounceLoad(Memo1, false);
    FindAfterLoad(LoadKind::Replaced);
    FilterAfterLoad(LoadKind::Replaced);
    state_.Loaded.clearedWhileMissing = true;
    marksStartOver_ = true;
    marks_.Reset(*Memo1->Document());
    ChangeMarksSetting();
    DropBookmarks();
    // Whatever takes the name next is followed from its end.
    session_.Resume();
    FollowSetting();
}

void TForm1::CancelLoad() {
    Loader1->Cancel();
    FirstScreenDrop();
    session_.LoadCancelled();
    EndLoadProgress();
}

void TForm1::ShowLoadProgress(const QString& text) {
    if (!progressShown_) textBeforeProgress_ = StatusPanel0->text();
    progressShown_ = true;
    StatusPanel0->setText(text);
}

void TForm1::EndLoadProgress() {
    if (!progressShown_) return;
    progressShown_ = false;
    StatusPanel0->setText(textBeforeProgress_);
}

void TForm1::Memo1MouseDown() {
    state_.CaretPos = Memo1->SelStart();
}

void TForm1::Memo1MouseUp() {
    if (session_.CaretToEndOnRelease(state_.CursorPositionLast)) CaretToEnd();
}

void TForm1::Memo1KeyUp() {
    state_.CaretPos = Memo1->SelStart();
}

void TForm1::Memo1ReaderMoved(ReaderMove move) {
    const ReaderPlace place{Memo1->CaretOnLastLine(), Memo1->SelLength() > 0, Memo1->ShowsLastLine()};
    session_.ReaderMoved(move, place, Memo1->LineCount(), state_.CursorPositionLast);
    FollowSetting();
    FilterViewMoved(move);
}

void TForm1::FollowBanner1Click() {
    session_.Resume();
    if (state_.CursorPositionLast) CaretToEnd();
    FollowSetting();
    Memo1->setFocus();
}

void TForm1::CaretToEnd() {
    state_.CaretPos = Memo1->TextLength();
    Memo1->SetCaret(state_.CaretPos - 1);
    // Its row, not its column: the end of a long last line would scroll every line's start, and
    // the timestamps there, out of sight.
    Memo1->ScrollCaretRow();
}

void TForm1::FollowSetting() {
    if (state_.CursorPositionLast && !session_.Following()) {
        FollowBanner1->ShowText(FollowPausedText(session_.NewLines(Memo1->LineCount())));
    } else {
        FollowBanner1->hide();
    }
}

void TForm1::mnuReReadClick() {
    // Only a reload the user asked for reports a missing file; a tick clears the view instead.
    if (LoadFile() == LoadKind::Missing) throw KelmoraError(MissingFileErrorText(), ENOENT);
}

void TForm1::HistoryUpdate(const QString& path) {
    state_.History.Update(path);
    // A file that leaves the list takes its marks with it.
    std::array<QString, History::Size> listed;
    for (int k = 0; k < History::Size; ++k) listed[k] = state_.History[k];
    KeepListedBookmarks(state_.SavedBookmarks, listed);
}

void TForm1::HistorySetting() {
    for (int k = 0; k < 10; ++k) {
        mnuHistory[k]->setText(PathForDisplay(state_.History.Caption(k)));
        mnuHistory[k]->setVisible(state_.History.Visible(k));
    }
}

void TForm1::mnuHistory00Click(QAction* sender) {
    // Copied first: HistoryUpdate reorders the list the item points into.
    const QString path = state_.History[sender->data().toInt()];
    const bool exists = WatchedFileExists(path);
    HistoryUpdate(path);
    HistorySetting();
    state_.TargetFile = path;
    session_.Resume();
    // A look still out is at the file watched before.
    Stat1->Drop();
    if (exists && LoadFile() != LoadKind::Missing) return;
    CancelLoad();
    state_.TimeStamp.clear();
    state_.Loaded = LoadRecord();
    StatusBarSetting();
}

void TForm1::mnuExitClick() {
    close();
}

void TForm1::mnuCopyClick() {
    // The filtered pane copies its own rows, as it shows them.
    if (FilterPane1->hasFocus()) return FilterPane1->CopySelection();
    Memo1->CopySelection();
}

void TForm1::mnuAllClick() {
    if (FilterPane1->hasFocus()) return FilterPane1->SelectAll();
    Memo1->SelectAll();
}

void TForm1::mnuScrollBarClick() {}

bool TForm1::StayOnTop() const {
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void TForm1::SetStayOnTop(bool onTop) {
    if (onTop == StayOnTop()) return;
    // Changing the flags hides a shown window and may lose its place; keep both.
    const bool shown = isVisible();
    const QRect frame = geometry();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    setGeometry(frame);
    if (shown) show();
}

// The first screen of a big file, shown at once while its index is made: the end of the file with
// caret-to-end on, else its start, read off the GUI thread from the file itself. Its lines have no
// numbers in the gutter until the index says them (the head's are known), the Info count waits,
// Ctrl+Home and Ctrl+End show the other end, appends reach the tail's screen, and the loaded text
// replaces it on the same bytes. A file below FirstScreenFromBytes loads as it always did.
#include "Rezuraz_uded.h"

#include "DocumentLoader.h"
#include "EncodingChoice.h"
#include "KelmoraApplication.h"
#include "Logging.h"
#include "TextView.h"

#include <QAction>
#include <QKeyEvent>
#include <QTimer>

// The first screens read of the file being loaded, and what the view showed before them.
class FirstScreenState : public QObject {
public:
    explicit FirstScreenState(TForm1* form) : QObject(form), form_(form) {}

    // The file read (the unpacked text of an archive), and the one watched.
    QString path;
    QString watched;
    std::shared_ptr<TextDocument> head;
    std::shared_ptr<TextDocument> tail;
    // Shown now (null: none), and what the view showed before the first of them.
    std::shared_ptr<TextDocument> shown;
    std::shared_ptr<TextDocument> before;
    QString lineCountBefore;
    // The end shown once it is read, and whether the user asked for it by a key (its caret then
    // goes to that end of it, as the key would put it).
    FirstScreenEnd wanted = FirstScreenEnd::Tail;
    bool byKey = false;
    // The read under way (the loader delivers the newest only).
    enum class Pending { None, Head, Tail, Grow };
    Pending pending = Pending::None;
    std::optional<DocumentEncoding> encoding;
    bool hideEscapes = false;

protected:
    bool eventFilter(QObject* watchedObject, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && form_->FirstScreenKey(static_cast<const QKeyEvent*>(event)))
            return true;
        return QObject::eventFilter(watchedObject, event);
    }

private:
    TForm1* form_;
};

namespace {

// The most bytes a tail's screen grows by at a time: the loader's thread is let go of at once
// when the load ends, and a growth is read whole.
constexpr qint64 kGrowAtMostBytes = qint64(1) << 20;
// How long after one end's screen is shown the other end's is read.
constexpr int kOtherEndAfterMs = 100;

// The Info item's count while only a first screen is known.
QString CountingLinesText() {
    return QStringLiteral("&LinesCount : 数えています…");
}

}  // namespace

void TForm1::CreateFirstScreen() {
    firstScreen_ = new FirstScreenState(this);
    FirstScreen1 = new DocumentLoader(this);
    FirstScreen1->SetLimit(kFirstScreenLimit);
    connect(FirstScreen1, &DocumentLoader::Finished, this,
            Guarded([this](const DocumentLoadResult& result) { FirstScreenRead(result); }));
    Memo1->installEventFilter(firstScreen_);
}

bool TForm1::FirstScreenShown() const {
    return firstScreen_->shown != nullptr;
}

bool TForm1::FirstScreenShowsTail() const {
    return firstScreen_->shown && firstScreen_->shown == firstScreen_->tail;
}

std::shared_ptr<TextDocument> TForm1::LoadBase() const {
    return firstScreen_->shown ? firstScreen_->before : Memo1->Document();
}

void TForm1::FirstScreenStart(const QString& path, qint64 size) {
    FirstScreenDrop();
    // Only a text the view shows nothing of yet: a reload of the file shown keeps showing it.
    const bool anotherText = marksStartOver_ || marksFile_ != state_.TargetFile;
    if (size < FirstScreenFromBytes || !anotherText) return;
    FirstScreenState& s = *firstScreen_;
    s.path = path;
    s.watched = state_.TargetFile;
    s.encoding = ChosenEncoding(state_.Encoding);
    s.hideEscapes = state_.AnsiColours;
    s.wanted = state_.CursorPositionLast ? FirstScreenEnd::Tail : FirstScreenEnd::Head;
    s.byKey = false;
    FirstScreenAsk(s.wanted);
}

void TForm1::FirstScreenAsk(FirstScreenEnd end) {
    FirstScreenState& s = *firstScreen_;
    FirstScreenOptions options;
    options.end = end;
    options.encoding = s.encoding;
    options.hideEscapes = s.hideEscapes;
    FirstScreen1->SetRead([options](const QString& path, const std::shared_ptr<TextDocument>&,
                                    const DocumentReadOptions&) { return ReadFirstScreenFile(path, options); });
    FirstScreen1->Load(s.path, nullptr);
    s.pending = end == FirstScreenEnd::Head ? FirstScreenState::Pending::Head : FirstScreenState::Pending::Tail;
}

void TForm1::FirstScreenRead(const DocumentLoadResult& result) {
    FirstScreenState& s = *firstScreen_;
    const FirstScreenState::Pending was = std::exchange(s.pending, FirstScreenState::Pending::None);
    // A screen that cannot be read is not shown: the load reports what it finds.
    if (result.kind == LoadKind::Failed || result.kind == LoadKind::Missing || !result.document) {
        // A tail that could not grow (its budget spent, its last block rewritten) grows no more;
        // Ctrl+End reads the end anew.
        if (was == FirstScreenState::Pending::Grow) s.tail.reset();
        return;
    }
    if (was == FirstScreenState::Pending::Grow) {
        if (s.shown == s.tail && result.kind == LoadKind::Appended) {
            Memo1->DocumentGrown();
            if (state_.CursorPositionLast && session_.Following()) CaretToEnd();
            FollowSetting();
        }
        return;
    }
    qCDebug(LoadLog, "load: first screen of the %s, %lld bytes, after %lld ms",
            was == FirstScreenState::Pending::Head ? "head" : "tail",
            static_cast<long long>(result.document->ByteSize()), static_cast<long long>(loadTimer_.elapsed()));
    (was == FirstScreenState::Pending::Head ? s.head : s.tail) = result.document;
    if ((s.wanted == FirstScreenEnd::Head ? s.head : s.tail) == result.document) FirstScreenShow(s.wanted);
    // The other end is read too, so that Ctrl+Home or Ctrl+End shows it at once; a moment later,
    // so that its read does not hold back the first paint of this one (a key asks at once).
    QTimer::singleShot(kOtherEndAfterMs, this, [this] {
        FirstScreenState& state = *firstScreen_;
        if (!state.shown || state.pending != FirstScreenState::Pending::None) return;
        if (!state.head)
            FirstScreenAsk(FirstScreenEnd::Head);
        else if (!state.tail)
            FirstScreenAsk(FirstScreenEnd::Tail);
    });
}

void TForm1::FirstScreenShow(FirstScreenEnd end) {
    FirstScreenState& s = *firstScreen_;
    const std::shared_ptr<TextDocument>& screen = end == FirstScreenEnd::Head ? s.head : s.tail;
    if (!screen || screen == s.shown) return;
    if (!s.shown) {
        s.before = Memo1->Document();
        s.lineCountBefore = mnuLine->text();
        // The marks are about the text shown before, and its line numbers.
        Memo1->SetChangeMarks(nullptr);
        Memo1->SetBookmarks(nullptr);
        // The file is shown now: a move the user makes in its screen pauses its follow.
        session_.Shown(state_.TargetFile);
    }
    s.shown = screen;
    Memo1->SetDocument(screen);
    mnuLine->setText(CountingLinesText());
    const bool toEnd = s.byKey ? end == FirstScreenEnd::Tail
                               : end == FirstScreenEnd::Tail && state_.CursorPositionLast && session_.Following();
    if (toEnd) CaretToEnd();
    state_.CaretPos = Memo1->SelStart();
    // A key's move: to the head pauses the follow of the end, to the tail resumes it.
    if (s.byKey) Memo1ReaderMoved(end == FirstScreenEnd::Tail ? ReaderMove::EndKey : ReaderMove::Key);
    s.byKey = false;
    FollowSetting();
}

void TForm1::FirstScreenGrow(qint64 size) {
    FirstScreenState& s = *firstScreen_;
    if (!s.shown || !s.tail || s.pending != FirstScreenState::Pending::None || s.watched != s.path) return;
    const qint64 added = size - (s.tail->FileByteBase() + s.tail->ByteSize());
    if (added <= 0) return;
    if (added > kGrowAtMostBytes) {
        // Read anew at the end rather than grown: dropping a read that long would hold the window.
        if (s.shown == s.tail && state_.CursorPositionLast && session_.Following()) {
            s.wanted = FirstScreenEnd::Tail;
            FirstScreenAsk(FirstScreenEnd::Tail);
        }
        return;
    }
    FirstScreen1->SetRead([](const QString& path, const std::shared_ptr<TextDocument>& screen,
                             const DocumentReadOptions&) { return GrowFirstScreenFile(path, screen); });
    FirstScreen1->Load(s.path, s.tail);
    s.pending = FirstScreenState::Pending::Grow;
}

bool TForm1::FirstScreenKey(const QKeyEvent* key) {
    FirstScreenState& s = *firstScreen_;
    if (!s.shown || key->modifiers() != Qt::ControlModifier) return false;
    if (key->key() != Qt::Key_Home && key->key() != Qt::Key_End) return false;
    const FirstScreenEnd end = key->key() == Qt::Key_Home ? FirstScreenEnd::Head : FirstScreenEnd::Tail;
    const std::shared_ptr<TextDocument>& screen = end == FirstScreenEnd::Head ? s.head : s.tail;
    // On the screen of that end the key moves in it as in any text.
    if (screen && screen == s.shown) return false;
    s.wanted = end;
    s.byKey = true;
    if (screen) {
        FirstScreenShow(end);
    } else if (s.pending !=
               (end == FirstScreenEnd::Head ? FirstScreenState::Pending::Head : FirstScreenState::Pending::Tail)) {
        FirstScreenAsk(end);
    }
    return true;
}

std::optional<TForm1::FirstScreenPlace> TForm1::FirstScreenLeave() {
    FirstScreenState& s = *firstScreen_;
    std::optional<FirstScreenPlace> place;
    if (s.shown) {
        const TextDocument& screen = *Memo1->Document();
        place = FirstScreenPlace{PlaceInFile(screen, Memo1->SelStart()),
                                 PlaceInFile(screen, screen.LineCharStart(Memo1->TopLine())), s.before};
    }
    FirstScreenDrop();
    return place;
}

void TForm1::FirstScreenKeep(const std::optional<FirstScreenPlace>& place) {
    if (!place || Memo1->Document() == place->before) return;
    // Followed to the end, the load has put the caret there.
    if (state_.CursorPositionLast && session_.Following()) return;
    const TextDocument& text = *Memo1->Document();
    Memo1->SetCaret(OffsetOfPlace(text, place->caret));
    Memo1->ShowLineAtTop(LineOfPlace(text, place->top));
    state_.CaretPos = Memo1->SelStart();
    if (state_.CursorPositionLast) {
        // Paused in the screen: paused in the text, with no line counted as new since.
        session_.Resume();
        const ReaderPlace where{Memo1->CaretOnLastLine(), false, Memo1->ShowsLastLine()};
        session_.ReaderMoved(ReaderMove::ScrollUp, where, Memo1->LineCount(), true);
    }
    FollowSetting();
}

void TForm1::FirstScreenDrop() {
    FirstScreenState& s = *firstScreen_;
    if (s.pending != FirstScreenState::Pending::None) FirstScreen1->Cancel();
    s.pending = FirstScreenState::Pending::None;
    s.head.reset();
    s.tail.reset();
    if (!s.shown) return;
    s.shown.reset();
    Memo1->SetDocument(std::exchange(s.before, nullptr));
    mnuLine->setText(s.lineCountBefore);
    ChangeMarksSetting();
    BookmarksSetting();
}

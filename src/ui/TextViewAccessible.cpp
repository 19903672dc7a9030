#include "TextViewAccessible.h"

#include "TextView.h"

#include <QAccessible>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTimerEvent>

#include <algorithm>
#include <climits>

namespace {

// Characters each side of an offset that a word is looked for in: a word longer than that is
// given in parts, and a line of gigabytes costs no more than a short one.
constexpr qint64 kWordReach = 256;

struct Span {
    qint64 start = 0;
    qint64 end = 0;
};

int ToInt(qint64 value) {
    return int(std::clamp<qint64>(value, 0, INT_MAX));
}

QString TextOf(const TextDocument& document, Span span) {
    return document.Text(span.start, std::min(span.end, span.start + TextViewAccessible::kMostUnits), u"\r\n");
}

// The line holding offset with its line break; a line longer than kMostUnits is cut into windows
// of that many characters, and the window holding offset is given.
Span LineSpan(const TextDocument& document, qint64 offset) {
    const qint64 line = document.LineOfOffset(offset);
    const qint64 start = document.LineCharStart(line);
    const qint64 end = start + document.LineUnits(line) + (document.IsLastLine(line) ? 0 : 2);
    if (end - start <= TextViewAccessible::kMostUnits) return {start, end};
    const qint64 from = start + (offset - start) / TextViewAccessible::kMostUnits * TextViewAccessible::kMostUnits;
    return {from, std::min(end, from + TextViewAccessible::kMostUnits)};
}

// The character at offset: one code point, or a line break (two offsets, "\r\n").
Span CharacterSpan(const TextDocument& document, qint64 offset) {
    const qint64 length = document.TextLength();
    if (offset >= length) return {length, length};
    const qint64 line = document.LineOfOffset(offset);
    const qint64 start = document.LineCharStart(line);
    const qint64 units = document.LineUnits(line);
    if (offset - start >= units) return {start + units, std::min(length, start + units + 2)};
    const QString pair = document.LineSlice(line, offset - start, offset - start + 2);
    const bool surrogates = pair.size() == 2 && pair[0].isHighSurrogate() && pair[1].isLowSurrogate();
    return {offset, offset + (surrogates ? 2 : 1)};
}

// The word, or the run of blanks or punctuation between words, at offset, as Unicode's word
// boundaries tell them, within kWordReach of it; at a line's end, its line break.
Span WordSpan(const TextDocument& document, qint64 offset) {
    const qint64 length = document.TextLength();
    if (offset >= length) return {length, length};
    const qint64 line = document.LineOfOffset(offset);
    const qint64 start = document.LineCharStart(line);
    const qint64 units = document.LineUnits(line);
    if (offset - start >= units) return CharacterSpan(document, offset);
    const qint64 left = std::max<qint64>(0, offset - start - kWordReach);
    const qint64 right = std::min(units, offset - start + kWordReach);
    const QString slice = document.LineSlice(line, left, right);
    const int at = int(offset - start - left);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, slice);
    finder.setPosition(at);
    qsizetype from = finder.isAtBoundary() ? at : finder.toPreviousBoundary();
    if (from < 0) from = 0;
    finder.setPosition(at);
    qsizetype to = finder.toNextBoundary();
    if (to < 0) to = slice.size();
    return {start + left + from, start + left + to};
}

Span SpanAt(const TextDocument& document, qint64 offset, QAccessible::TextBoundaryType boundary) {
    switch (boundary) {
    case QAccessible::CharBoundary: return CharacterSpan(document, offset);
    case QAccessible::WordBoundary: return WordSpan(document, offset);
    case QAccessible::SentenceBoundary:
    case QAccessible::ParagraphBoundary:
    case QAccessible::LineBoundary: return LineSpan(document, offset);
    case QAccessible::NoBoundary: break;
    }
    return {0, document.TextLength()};
}

QString Give(const TextDocument& document, Span span, int* startOffset, int* endOffset) {
    span.end = std::min(span.end, span.start + TextViewAccessible::kMostUnits);
    *startOffset = ToInt(span.start);
    *endOffset = ToInt(span.end);
    return TextOf(document, span);
}

QAccessibleInterface* TextViewFactory(const QString&, QObject* object) {
    // The view of a document only: the filter pane, a TextView over rows that are no document's
    // text, stays the plain widget it is to a screen reader.
    auto* view = qobject_cast<TextView*>(object);
    if (view && view->metaObject() == &TextView::staticMetaObject) return new TextViewAccessible(view);
    return nullptr;
}

}  // namespace

TextViewAccessible::TextViewAccessible(TextView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

TextView* TextViewAccessible::View() const {
    return static_cast<TextView*>(widget());
}

void* TextViewAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State TextViewAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.editable = false;
    state.multiLine = true;
    state.selectableText = true;
    state.focusable = true;
    return state;
}

QString TextViewAccessible::text(QAccessible::Text kind) const {
    if (kind == QAccessible::Name && View()->accessibleName().isEmpty()) return QStringLiteral("テキスト");
    return QAccessibleWidget::text(kind);
}

void TextViewAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || View()->SelLength() == 0) return;
    *startOffset = ToInt(View()->SelStart());
    *endOffset = ToInt(View()->SelStart() + View()->SelLength());
}

int TextViewAccessible::selectionCount() const {
    return View()->SelLength() > 0 ? 1 : 0;
}

void TextViewAccessible::addSelection(int, int) {}

void TextViewAccessible::removeSelection(int) {}

void TextViewAccessible::setSelection(int, int, int) {}

int TextViewAccessible::cursorPosition() const {
    const auto* announcer = View()->findChild<TextViewAnnouncer*>(QString(), Qt::FindDirectChildrenOnly);
    return ToInt(announcer ? announcer->Caret() : View()->SelStart() + View()->SelLength());
}

void TextViewAccessible::setCursorPosition(int position) {
    View()->SetCaret(position);
    View()->ScrollCaret();
}

QString TextViewAccessible::text(int startOffset, int endOffset) const {
    const TextDocument& document = *View()->Document();
    const qint64 length = document.TextLength();
    const qint64 end = endOffset < 0 ? length : std::min<qint64>(endOffset, length);
    const qint64 start = std::clamp<qint64>(startOffset, 0, end);
    return TextOf(document, {start, end});
}

QString TextViewAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                         int* endOffset) const {
    const TextDocument& document = *View()->Document();
    const qint64 at = std::clamp<qint64>(offset, 0, document.TextLength());
    return Give(document, SpanAt(document, at, boundaryType), startOffset, endOffset);
}

QString TextViewAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                             int* endOffset) const {
    const TextDocument& document = *View()->Document();
    const qint64 at = std::clamp<qint64>(offset, 0, document.TextLength());
    if (boundaryType == QAccessible::NoBoundary)
        return Give(document, {std::max<qint64>(0, at - kMostUnits), at}, startOffset, endOffset);
    const Span here = SpanAt(document, at, boundaryType);
    if (here.start <= 0) return Give(document, {0, 0}, startOffset, endOffset);
    return Give(document, SpanAt(document, here.start - 1, boundaryType), startOffset, endOffset);
}

QString TextViewAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                            int* endOffset) const {
    const TextDocument& document = *View()->Document();
    const qint64 length = document.TextLength();
    const qint64 at = std::clamp<qint64>(offset, 0, length);
    if (boundaryType == QAccessible::NoBoundary) return Give(document, {at, length}, startOffset, endOffset);
    const Span here = SpanAt(document, at, boundaryType);
    if (here.end >= length) return Give(document, {length, length}, startOffset, endOffset);
    return Give(document, SpanAt(document, here.end, boundaryType), startOffset, endOffset);
}

int TextViewAccessible::characterCount() const {
    return ToInt(View()->TextLength());
}

QRect TextViewAccessible::characterRect(int offset) const {
    TextView* view = View();
    const QRect caret = view->OffsetRect(offset);
    const QRect next = view->OffsetRect(offset + 1);
    const int width = next.top() == caret.top() && next.left() > caret.left() ? next.left() - caret.left()
                                                                              : view->fontMetrics().averageCharWidth();
    return QRect(view->viewport()->mapToGlobal(caret.topLeft()), QSize(width, caret.height()));
}

int TextViewAccessible::offsetAtPoint(const QPoint& point) const {
    // The rows run in text order, left to right within a row: the last offset whose caret lies at
    // or before the point, by row and then by x, is the one under it.
    TextView* view = View();
    const QPoint local = view->viewport()->mapFromGlobal(point);
    if (!view->viewport()->rect().contains(local)) return -1;
    qint64 low = 0;
    qint64 high = view->TextLength();
    while (low < high) {
        const qint64 middle = low + (high - low + 1) / 2;
        const QRect rect = view->OffsetRect(middle);
        const bool before = rect.bottom() < local.y() || (rect.top() <= local.y() && rect.left() <= local.x());
        if (before) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return ToInt(low);
}

void TextViewAccessible::scrollToSubstring(int startIndex, int) {
    setCursorPosition(startIndex);
}

QString TextViewAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    // One plain run per line: the colours by pattern are the user's own and not read out.
    const Span line = LineSpan(*View()->Document(), std::clamp<qint64>(offset, 0, View()->TextLength()));
    *startOffset = ToInt(line.start);
    *endOffset = ToInt(line.end);
    return QString();
}

TextViewAnnouncer* AttachAccessibility(TextView* view) {
    static const bool installed = [] {
        QAccessible::installFactory(TextViewFactory);
        return true;
    }();
    Q_UNUSED(installed);
    if (auto* announcer = view->findChild<TextViewAnnouncer*>(QString(), Qt::FindDirectChildrenOnly)) return announcer;
    return new TextViewAnnouncer(view);
}

void AnnounceLoad(TextView* view, bool appended) {
    AttachAccessibility(view)->Loaded(appended);
}

TextViewAnnouncer::TextViewAnnouncer(TextView* view)
    : QObject(view), view_(view), sink_(QAccessible::updateAccessibility) {
    toldDocument_ = view->Document();
    toldLength_ = view->TextLength();
    toldCaret_ = view->SelStart() + view->SelLength();
    toldSelStart_ = view->SelStart();
    toldSelEnd_ = toldCaret_;
    connect(view, &TextView::ReaderMoved, this, [this] { TellCaret(); });
}

void TextViewAnnouncer::Loaded(bool appended) {
    if (appended) {
        appendPending_ = true;
    } else {
        rewritePending_ = true;
    }
    // The first load after a quiet spell is told at once; those that follow wait for the pace.
    if (!pace_.isActive()) {
        Flush();
        pace_.start(kPaceMs, this);
    }
}

void TextViewAnnouncer::timerEvent(QTimerEvent* event) {
    if (event->timerId() != pace_.timerId()) return QObject::timerEvent(event);
    pace_.stop();
    if (appendPending_ || rewritePending_) {
        Flush();
        pace_.start(kPaceMs, this);
    }
}

void TextViewAnnouncer::Flush() {
    const std::shared_ptr<TextDocument>& document = view_->Document();
    const qint64 length = document->TextLength();
    const bool same = toldDocument_.lock() == document;
    const bool rewrite = rewritePending_ || !same || length < toldLength_;
    const bool append = !rewrite && appendPending_ && length > toldLength_;
    appendPending_ = rewritePending_ = false;
    if (rewrite) {
        // The old text is gone; a reader is told the text changed from its start, and given
        // its first lines, the ones it would read first.
        QAccessibleTextUpdateEvent event(view_, 0, QString(),
                                         document->Text(0, std::min<qint64>(length, kMostEventUnits), u"\r\n"));
        sink_(&event);
    } else if (append) {
        // A burst of many lines is told by its last ones, the ones a reader following the log
        // wants to hear.
        const qint64 from = std::max(toldLength_, length - kMostEventUnits);
        QAccessibleTextInsertEvent event(view_, ToInt(from), document->Text(from, length, u"\r\n"));
        sink_(&event);
    }
    toldDocument_ = document;
    toldLength_ = length;
    TellCaret();
}

qint64 TextViewAnnouncer::Caret() const {
    const qint64 selStart = view_->SelStart();
    const qint64 selEnd = selStart + view_->SelLength();
    if (selStart == toldSelStart_ && selEnd == toldSelEnd_) return toldCaret_;
    return selEnd;
}

void TextViewAnnouncer::TellCaret() {
    const qint64 selStart = view_->SelStart();
    const qint64 selEnd = selStart + view_->SelLength();
    // The view tells no caret within a selection: one grown or shrunk at its start (Shift+Up,
    // Shift+Home) has the caret there, any other at its end.
    const bool caretAtStart = selEnd > selStart && selEnd == toldSelEnd_ && selStart != toldSelStart_;
    const qint64 caret = caretAtStart ? selStart : selEnd;
    const bool selectionChanged = selStart != toldSelStart_ || selEnd != toldSelEnd_;
    const bool caretChanged = caret != toldCaret_;
    const bool hadSelection = toldSelEnd_ > toldSelStart_;
    toldSelStart_ = selStart;
    toldSelEnd_ = selEnd;
    toldCaret_ = caret;
    if (selectionChanged && (selEnd > selStart || hadSelection)) {
        QAccessibleTextSelectionEvent event(view_, ToInt(selStart), ToInt(selEnd));
        event.setCursorPosition(ToInt(caret));
        sink_(&event);
    }
    if (caretChanged) {
        QAccessibleTextCursorEvent event(view_, ToInt(caret));
        sink_(&event);
    }
}

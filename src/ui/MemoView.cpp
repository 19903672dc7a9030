/*
 * Wraps a read-only QPlainTextEdit so the window sees plain-text operations, caret signals and
 * offsets in which each line break counts as two characters. The private Edit subclass lets the
 * window's menu keys through and reports mouse presses and key releases only after the base widget
 * has handled them. TextLength, SelStart and SetCaret convert between the document's one-character
 * paragraph breaks and that two-character unit. Text colour and scroll-bar mode are pushed into
 * the inner widget's palette and wrap settings.
 */
#include "ui/MemoView.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

// Keys the window's menu owns; the edit widget would otherwise claim them as its own shortcuts.
bool IsMenuKey(const QKeyEvent* key) {
    // Only bare Ctrl counts: Ctrl+Shift+C and similar combinations stay with the edit widget.
    if (key->modifiers() != Qt::ControlModifier) return false;
    switch (key->key()) {
    case Qt::Key_C:
    case Qt::Key_A:
    case Qt::Key_V:
    case Qt::Key_X: return true;
    default: return false;
    }
}

}  // namespace

// The edit widget with the view's event rules: menu keys pass through, and the caret events are
// reported after the widget has moved its caret, so the caret memory records what the user sees.
class MemoView::Edit : public QPlainTextEdit {
public:
    explicit Edit(MemoView* owner) : QPlainTextEdit(owner), owner_(owner) {}

protected:
    bool event(QEvent* event) override {
        // Ignoring the override while returning true keeps the widget from taking the shortcut, so
        // the key reaches the window's menu action instead.
        if (event->type() == QEvent::ShortcutOverride && IsMenuKey(static_cast<QKeyEvent*>(event))) {
            event->ignore();
            return true;
        }
        return QPlainTextEdit::event(event);
    }
    void mousePressEvent(QMouseEvent* event) override {
        // The base handler runs first so that the caret has already moved when MousePressed is
        // emitted.
        QPlainTextEdit::mousePressEvent(event);
        emit owner_->MousePressed();
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        QPlainTextEdit::keyReleaseEvent(event);
        emit owner_->KeyReleased();
    }

private:
    MemoView* owner_;
};

MemoView::MemoView(QWidget* parent) : QWidget(parent), edit_(new Edit(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit_);
    edit_->setReadOnly(true);
    edit_->setUndoRedoEnabled(false);
    edit_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFocusProxy(edit_);
    // The view starts with no scroll bars and wraps at its width.
    SetScrollBars(ScrollBars::None);
}

bool MemoView::SetText(const QString& text) {
    // Skipping equal text keeps the scroll position and selection, which setPlainText would reset.
    if (text == edit_->toPlainText()) return false;
    edit_->setPlainText(text);
    return true;
}

void MemoView::Clear() {
    if (!edit_->document()->isEmpty()) edit_->clear();
}

QString MemoView::Text() const {
    return edit_->toPlainText();
}

qint64 MemoView::TextLength() const {
    const QTextDocument* doc = edit_->document();
    // characterCount includes one closing paragraph mark, hence the minus one; each of the other
    // breaks gains a second character. For "ab\ncd": 6 - 1 + 1 = 6, the length of "ab\r\ncd".
    return doc->characterCount() - 1 + (doc->blockCount() - 1);
}

qint64 MemoView::LineCount() const {
    const QTextDocument* doc = edit_->document();
    const qint64 blocks = doc->blockCount();
    // A last block of length 1 holds only its paragraph mark. An empty document gives 1 - 1 = 0,
    // and "ab\n" gives 1.
    return doc->lastBlock().length() <= 1 ? blocks - 1 : blocks;
}

qint64 MemoView::SelStart() const {
    const QTextCursor cursor = edit_->textCursor();
    const int position = cursor.selectionStart();
    // Each break before the block adds one character beyond the document's own count.
    return position + edit_->document()->findBlock(position).blockNumber();
}

void MemoView::SetCaret(qint64 offset) {
    const QTextDocument* doc = edit_->document();
    qint64 left = qBound<qint64>(0, offset, TextLength());
    int position = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const qint64 lineLength = block.length() - 1;
        // The last block takes whatever remains, clamped to its length.
        if (left <= lineLength || !block.next().isValid()) {
            position = block.position() + int(qMin(left, lineLength));
            break;
        }
        // Skips the line and both break characters. For "ab\ncd" and offset 3, left becomes -1, so
        // the caret lands at the end of "ab".
        left -= lineLength + 2;
        if (left < 0) {
            position = block.position() + int(lineLength);
            break;
        }
    }
    QTextCursor cursor(edit_->document());
    cursor.setPosition(position);
    edit_->setTextCursor(cursor);
}

void MemoView::ScrollCaret() {
    edit_->ensureCursorVisible();
}

void MemoView::SetScrollBars(ScrollBars mode) {
    const bool horizontal = mode == ScrollBars::Horizontal || mode == ScrollBars::Both;
    const bool vertical = mode == ScrollBars::Vertical || mode == ScrollBars::Both;
    edit_->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    edit_->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    edit_->setLineWrapMode(horizontal ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
}

QFont MemoView::Font() const {
    return edit_->font();
}

void MemoView::SetFont(const QFont& font) {
    edit_->setFont(font);
}

QColor MemoView::TextColor() const {
    return textColor_;
}

void MemoView::SetTextColor(const QColor& color) {
    textColor_ = color;
    QPalette palette = edit_->palette();
    // An invalid colour falls back to the default palette's text colour.
    palette.setColor(QPalette::Text, color.isValid() ? color : QPalette().color(QPalette::Text));
    edit_->setPalette(palette);
}

void MemoView::CopySelection() {
    edit_->copy();
}

void MemoView::SelectAll() {
    edit_->selectAll();
}

QString MemoView::SelectedText() const {
    // selectedText separates lines with U+2029, which is turned into "\n" here.
    return edit_->textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n');
}

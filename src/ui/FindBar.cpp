#include "FindBar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QToolButton>

#include <algorithm>

// A label that asks for little width of its own: what does not fit ends in an ellipsis, and the
// tool tip keeps the text whole.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

    void SetFullText(const QString& text) {
        full_ = text;
        setToolTip(text);
        updateGeometry();
        Elide();
    }
    QString FullText() const { return full_; }

    QSize sizeHint() const override {
        const QFontMetrics metrics = fontMetrics();
        const QMargins margins = contentsMargins();
        return {metrics.horizontalAdvance(full_) + margins.left() + margins.right(), QLabel::sizeHint().height()};
    }
    // A few characters, so that a squeezed row still shows the start of the message instead of
    // giving all of its width to the others.
    QSize minimumSizeHint() const override {
        const QFontMetrics metrics = fontMetrics();
        const int few = metrics.averageCharWidth() * 4 + metrics.horizontalAdvance(QStringLiteral("…"));
        return {std::min(sizeHint().width(), few), QLabel::minimumSizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        Elide();
    }

private:
    void Elide() { setText(fontMetrics().elidedText(full_, Qt::ElideRight, contentsRect().width())); }

    QString full_;
};

namespace {

// A check box that can be narrower than its text, down to the box and an ellipsis, so a narrow
// window keeps both options at hand.
class ElidedCheckBox : public QCheckBox {
public:
    ElidedCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
        setToolTip(QString(text).remove(u'&'));
        // A check box's own policy holds it at its whole text.
        setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
    }

    QSize minimumSizeHint() const override {
        QStyleOptionButton option;
        initStyleOption(&option);
        const int box = style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this) +
                        style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this);
        return {box + fontMetrics().horizontalAdvance(QStringLiteral("…")) + 4, QCheckBox::minimumSizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        const QRect room = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
        option.text = fontMetrics().elidedText(text(), Qt::ElideRight, room.width(), Qt::TextShowMnemonic);
        painter.drawControl(QStyle::CE_CheckBox, option);
    }
};

}  // namespace

FindBar::FindBar(QWidget* parent)
    : QWidget(parent),
      needle_(new QLineEdit(this)),
      matchCase_(new ElidedCheckBox(QStringLiteral("大文字と小文字を区別(&C)"), this)),
      regex_(new ElidedCheckBox(QStringLiteral("正規表現(&R)"), this)),
      previous_(new QToolButton(this)),
      next_(new QToolButton(this)),
      count_(new ElidedLabel(this)),
      note_(new ElidedLabel(this)),
      close_(new QToolButton(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    auto* label = new QLabel(QStringLiteral("検索(&S):"), this);
    label->setBuddy(needle_);
    needle_->setClearButtonEnabled(true);
    // A short needle and the clear button stay readable in a narrow window; the stretch gives the
    // field more when there is room.
    needle_->setMinimumWidth(fontMetrics().averageCharWidth() * 8 + 24);
    needle_->installEventFilter(this);
    previous_->setArrowType(Qt::UpArrow);
    previous_->setToolTip(QStringLiteral("前を検索 (Shift+Enter, Shift+F3)"));
    next_->setArrowType(Qt::DownArrow);
    next_->setToolTip(QStringLiteral("次を検索 (Enter, F3)"));
    close_->setText(QStringLiteral("×"));
    close_->setToolTip(QStringLiteral("閉じる (Esc)"));
    close_->setAutoRaise(true);
    // Arrows and a cross read as nothing, or as "times", to a screen reader: each says what it does.
    previous_->setAccessibleName(QStringLiteral("前を検索"));
    next_->setAccessibleName(QStringLiteral("次を検索"));
    close_->setAccessibleName(QStringLiteral("検索バーを閉じる"));
    // The access keys and clicks toggle the options and leave the focus in the needle, where typing
    // goes on.
    for (QWidget* option : std::initializer_list<QWidget*>{matchCase_, regex_, previous_, next_, close_})
        option->setFocusPolicy(Qt::NoFocus);
    for (QLabel* text : {count_, note_}) {
        text->setTextFormat(Qt::PlainText);
        text->setTextInteractionFlags(Qt::NoTextInteraction);
    }
    count_->setObjectName(QStringLiteral("findCount"));
    note_->setObjectName(QStringLiteral("findNote"));
    row->addWidget(label);
    row->addWidget(needle_, 2);
    row->addWidget(previous_);
    row->addWidget(next_);
    row->addWidget(matchCase_);
    row->addWidget(regex_);
    row->addWidget(count_);
    row->addWidget(note_, 3);
    row->addWidget(close_);

    connect(needle_, &QLineEdit::textChanged, this, [this] { emit QueryChanged(); });
    connect(matchCase_, &QCheckBox::toggled, this, [this] { emit QueryChanged(); });
    connect(regex_, &QCheckBox::toggled, this, [this] { emit QueryChanged(); });
    connect(previous_, &QToolButton::clicked, this, [this] { emit PreviousRequested(); });
    connect(next_, &QToolButton::clicked, this, [this] { emit NextRequested(); });
    connect(close_, &QToolButton::clicked, this, [this] { Close(); });
    hide();
}

FindQuery FindBar::Query() const {
    return {needle_->text(), matchCase_->isChecked(), regex_->isChecked()};
}

void FindBar::Open() {
    show();
    needle_->setFocus(Qt::ShortcutFocusReason);
    needle_->selectAll();
}

void FindBar::Close() {
    hide();
    emit Closed();
}

void FindBar::SetCount(const QString& text) {
    count_->SetFullText(text);
}

void FindBar::SetNote(const QString& text, bool error) {
    note_->SetFullText(text);
    QPalette palette = note_->parentWidget()->palette();
    if (error) palette.setColor(QPalette::WindowText, QColor(200, 0, 0));
    note_->setPalette(palette);
}

QString FindBar::CountText() const {
    return count_->FullText();
}

QString FindBar::NoteText() const {
    return note_->FullText();
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    // Esc in the field is the bar's: claimed before any shortcut of the window sees it, and acted
    // on here rather than left to travel up from a line edit that may keep it.
    if (watched == needle_ && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            key->accept();
            if (event->type() == QEvent::KeyPress) Close();
            return true;
        }
    }
    // The line edit would take Enter for itself, whatever the Shift key says.
    if (watched == needle_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier)
                emit PreviousRequested();
            else
                emit NextRequested();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FindBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

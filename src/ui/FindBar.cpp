#include "FindBar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

FindBar::FindBar(QWidget* parent)
    : QWidget(parent),
      needle_(new QLineEdit(this)),
      matchCase_(new QCheckBox(QStringLiteral("大文字と小文字を区別(&C)"), this)),
      regex_(new QCheckBox(QStringLiteral("正規表現(&R)"), this)),
      previous_(new QToolButton(this)),
      next_(new QToolButton(this)),
      count_(new QLabel(this)),
      note_(new QLabel(this)),
      close_(new QToolButton(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    auto* label = new QLabel(QStringLiteral("検索(&S):"), this);
    label->setBuddy(needle_);
    needle_->setClearButtonEnabled(true);
    needle_->setMinimumWidth(160);
    needle_->installEventFilter(this);
    previous_->setArrowType(Qt::UpArrow);
    previous_->setToolTip(QStringLiteral("前を検索 (Shift+Enter, Shift+F3)"));
    next_->setArrowType(Qt::DownArrow);
    next_->setToolTip(QStringLiteral("次を検索 (Enter, F3)"));
    close_->setText(QStringLiteral("×"));
    close_->setToolTip(QStringLiteral("閉じる (Esc)"));
    close_->setAutoRaise(true);
    // The access keys and clicks toggle the options and leave the focus in the needle, where typing
    // goes on.
    for (QWidget* option : std::initializer_list<QWidget*>{matchCase_, regex_, previous_, next_, close_})
        option->setFocusPolicy(Qt::NoFocus);
    for (QLabel* text : {count_, note_}) {
        text->setTextFormat(Qt::PlainText);
        text->setTextInteractionFlags(Qt::NoTextInteraction);
    }
    note_->setSizePolicy(QSizePolicy::Ignored, note_->sizePolicy().verticalPolicy());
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
    count_->setText(text);
}

void FindBar::SetNote(const QString& text, bool error) {
    note_->setText(text);
    note_->setToolTip(text);
    QPalette palette = note_->parentWidget()->palette();
    if (error) palette.setColor(QPalette::WindowText, QColor(200, 0, 0));
    note_->setPalette(palette);
}

QString FindBar::CountText() const {
    return count_->text();
}

QString FindBar::NoteText() const {
    return note_->text();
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

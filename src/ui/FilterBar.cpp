/*
 * Builds the filter bar's row and answers the window's reads and writes of its query, options,
 * count and note. It filters nothing itself. A filter on the line edit turns Esc into Close and
 * Enter into Applied, ahead of the window's shortcuts. The bookmark check box's toggled signal is
 * passed straight on as MarksAndMatchesToggled. The bar starts hidden, and Open shows it.
 */
#include "FilterBar.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

FilterBar::FilterBar(QWidget* parent)
    : QWidget(parent),
      field_(new QLineEdit(this)),
      matchCase_(new QCheckBox(QStringLiteral("大文字と小文字を区別(&C)"), this)),
      regex_(new QCheckBox(QStringLiteral("正規表現(&R)"), this)),
      exclude_(new QCheckBox(QStringLiteral("除外(&X)"), this)),
      marks_(new QCheckBox(QStringLiteral("ブックマークも表示(&M)"), this)),
      count_(new QLabel(this)),
      note_(new QLabel(this)),
      close_(new QToolButton(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    auto* label = new QLabel(QStringLiteral("絞り込み(&F):"), this);
    // The label's &F mnemonic moves the focus into the field.
    label->setBuddy(field_);
    field_->setClearButtonEnabled(true);
    // The field keeps at least eight average characters plus a fixed 24 pixels, however narrow the
    // window.
    field_->setMinimumWidth(fontMetrics().averageCharWidth() * 8 + 24);
    // eventFilter sees the field's key events before the line edit handles them.
    field_->installEventFilter(this);
    exclude_->setToolTip(QStringLiteral("一致しない行を表示"));
    marks_->setToolTip(QStringLiteral("ブックマークした行も一緒に表示"));
    close_->setText(QStringLiteral("×"));
    close_->setToolTip(QStringLiteral("閉じる (Esc)"));
    close_->setAutoRaise(true);
    close_->setAccessibleName(QStringLiteral("絞り込みバーを閉じる"));
    // The options toggle and leave the focus in the field, where Enter applies them.
    for (QWidget* option : std::initializer_list<QWidget*>{matchCase_, regex_, exclude_, marks_, close_})
        option->setFocusPolicy(Qt::NoFocus);
    for (QLabel* text : {count_, note_}) {
        // Plain text, so a count or note holding markup characters is shown as written.
        text->setTextFormat(Qt::PlainText);
        text->setTextInteractionFlags(Qt::NoTextInteraction);
        // A long note shrinks rather than widening the window.
        text->setMinimumWidth(0);
        // With an Ignored horizontal policy the layout disregards the label's size hint, so a long
        // text cannot force the bar wider.
        text->setSizePolicy(QSizePolicy::Ignored, text->sizePolicy().verticalPolicy());
    }
    count_->setObjectName(QStringLiteral("filterCount"));
    note_->setObjectName(QStringLiteral("filterNote"));
    row->addWidget(label);
    row->addWidget(field_, 2);
    row->addWidget(matchCase_);
    row->addWidget(regex_);
    row->addWidget(exclude_);
    row->addWidget(marks_);
    // The stretch factors split spare width as field 2, count 1 and note 2.
    row->addWidget(count_, 1);
    row->addWidget(note_, 2);
    row->addWidget(close_);
    connect(close_, &QToolButton::clicked, this, [this] { Close(); });
    // The toggled signal is forwarded signal to signal, so a click and SetMarksAndMatches both
    // emit MarksAndMatchesToggled.
    connect(marks_, &QCheckBox::toggled, this, &FilterBar::MarksAndMatchesToggled);
    // Starts hidden until Open.
    hide();
}

FindQuery FilterBar::Query() const {
    return {field_->text(), matchCase_->isChecked(), regex_->isChecked()};
}

bool FilterBar::Exclude() const {
    return exclude_->isChecked();
}

// Sets the fields only. None of these calls emits Applied, so nothing is filtered until Enter.
void FilterBar::SetFilter(const FindQuery& query, bool exclude) {
    field_->setText(query.needle);
    matchCase_->setChecked(query.matchCase);
    regex_->setChecked(query.regex);
    exclude_->setChecked(exclude);
}

bool FilterBar::MarksAndMatches() const {
    return marks_->isChecked();
}

void FilterBar::SetMarksAndMatches(bool on) {
    // toggled fires only when the state actually changes, so setting the current value emits
    // nothing.
    marks_->setChecked(on);
}

void FilterBar::Open() {
    show();
    field_->setFocus(Qt::ShortcutFocusReason);
    // The whole previous text is selected, so typing replaces it.
    field_->selectAll();
}

void FilterBar::Close() {
    hide();
    // Closed is emitted after hiding, so handlers already see the bar as hidden.
    emit Closed();
}

void FilterBar::SetCount(const QString& text) {
    count_->setText(text);
    count_->setToolTip(text);
}

void FilterBar::SetNote(const QString& text, bool error) {
    note_->setText(text);
    note_->setToolTip(text);
    // The palette is copied from the bar each time. A later note without error therefore loses the
    // red again.
    QPalette palette = this->palette();
    if (error) palette.setColor(QPalette::WindowText, QColor(200, 0, 0));
    note_->setPalette(palette);
}

QString FilterBar::CountText() const {
    return count_->text();
}

QString FilterBar::NoteText() const {
    return note_->text();
}

bool FilterBar::eventFilter(QObject* watched, QEvent* event) {
    // Only the field's ShortcutOverride and KeyPress events are handled here; everything else goes
    // to the default filter.
    if (watched != field_ || (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress))
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Esc and Enter are the bar's, claimed before any shortcut of the window sees them.
    const bool escape = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
    // Enter counts with any modifiers, while Esc counts only with none.
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!escape && !enter) return QWidget::eventFilter(watched, event);
    // Accepting the ShortcutOverride keeps window shortcuts from taking the key. Acting only on
    // KeyPress makes one press act once.
    key->accept();
    if (event->type() == QEvent::KeyPress) {
        if (escape)
            Close();
        else
            emit Applied();
    }
    // Returning true keeps the key from the line edit.
    return true;
}

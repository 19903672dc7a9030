/*
 * Edits a working copy of the highlight rules: a list on top, a form for the current rule below
 * it, and a preview that runs every rule over a sample line. Each edit in the form is written back
 * by TakeEdits. TakeEdits then calls Refresh to relabel the list, check the rules and redraw the
 * preview, and ShowRule to reload the form. showing_ is set while ShowRule fills the widgets, so
 * their change signals do not write a half-loaded form back. flagged_ runs parallel to rules_, one
 * flag per rule, and each insert, erase and swap keeps the two in step. Exact colours come from
 * the picker passed in.
 */
#include "HighlightDialog.h"

#include "LineHighlighter.h"
#include "Messages.h"
#include "RuleColouring.h"
#include "RulePreview.h"
#include "RuleText.h"
#include "Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

// The colour choices in the order of the boxes' items.
enum ColourItem { NoColour, SoftRedItem, SoftAmberItem, GreyItem, ExactItem };

// Gives a rule colour's position in the boxes; a tone outside the enum falls back to no colour.
int ItemOf(const RuleColour& colour) {
    switch (colour.tone) {
    case RuleTone::None: return NoColour;
    case RuleTone::SoftRed: return SoftRedItem;
    case RuleTone::SoftAmber: return SoftAmberItem;
    case RuleTone::Grey: return GreyItem;
    case RuleTone::Exact: return ExactItem;
    }
    return NoColour;
}

QComboBox* ColourBox(QWidget* parent) {
    auto* box = new QComboBox(parent);
    // Items follow the order of ColourItem, which ItemOf and TakeEdits index by.
    box->addItems({QStringLiteral("なし"), QStringLiteral("淡い赤（自動）"), QStringLiteral("淡い琥珀（自動）"),
                   QStringLiteral("灰色（自動）"), QStringLiteral("指定色")});
    return box;
}

QIcon Swatch(const QColor& colour) {
    QPixmap pixmap(14, 14);
    // An invalid colour draws a transparent, empty swatch.
    pixmap.fill(colour.isValid() ? colour : QColor(Qt::transparent));
    return QIcon(pixmap);
}

// The list text for a rule: its pattern on one line, with the unusable mark and then the flagged
// mark put in front (so a flagged mark comes first), and a suffix saying whether the whole line or
// only the match is coloured.
QString RuleLabel(const HighlightRule& rule, bool flagged, bool usable) {
    QString label = rule.pattern.isEmpty() ? QStringLiteral("（空）") : rule.pattern;
    label.replace(u'\n', u' ');
    if (!usable) label.prepend(QStringLiteral("✗ "));
    if (flagged) label.prepend(QStringLiteral("⚠ "));
    return label + (rule.wholeLine ? QStringLiteral("  — 行全体") : QStringLiteral("  — 一致部分"));
}

}  // namespace

HighlightDialog::HighlightDialog(HighlightChoice choice, ColourPicker picker, QWidget* parent)
    : QDialog(parent),
      rules_(std::move(choice.rules)),
      flagged_(std::move(choice.flagged)),
      picker_(std::move(picker)) {
    setWindowTitle(QStringLiteral("ハイライト設定"));
    // Pads flagged_ with false (or cuts it) to one entry per rule, so every later index into it is
    // valid.
    flagged_.resize(rules_.size(), false);

    List = new QListWidget(this);
    List->setAccessibleName(QStringLiteral("色分けの規則"));
    AddButton = new QPushButton(QStringLiteral("追加(&A)"), this);
    RemoveButton = new QPushButton(QStringLiteral("削除(&D)"), this);
    UpButton = new QPushButton(QStringLiteral("上へ(&U)"), this);
    DownButton = new QPushButton(QStringLiteral("下へ(&N)"), this);
    auto* listButtons = new QVBoxLayout;
    for (QPushButton* button : {AddButton, RemoveButton, UpButton, DownButton}) listButtons->addWidget(button);
    listButtons->addStretch();
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(List, 1);
    listRow->addLayout(listButtons);

    PatternEdit = new QLineEdit(this);
    RegexBox = new QCheckBox(QStringLiteral("正規表現(&R)"), this);
    CaseBox = new QCheckBox(QStringLiteral("大文字と小文字を区別(&C)"), this);
    WordBox = new QCheckBox(QStringLiteral("単語単位(&W)"), this);
    LineBox = new QCheckBox(QStringLiteral("行全体を色付け(&L)"), this);
    auto* options = new QHBoxLayout;
    for (QCheckBox* box : {RegexBox, CaseBox, WordBox, LineBox}) options->addWidget(box);
    options->addStretch();
    TextColourBox = ColourBox(this);
    BackgroundBox = ColourBox(this);
    TextColourButton = new QPushButton(QStringLiteral("色を選ぶ..."), this);
    BackgroundButton = new QPushButton(QStringLiteral("色を選ぶ..."), this);
    // The two buttons show the same words beside their boxes; heard alone, they name their colour.
    TextColourButton->setAccessibleName(QStringLiteral("文字色を選ぶ..."));
    BackgroundButton->setAccessibleName(QStringLiteral("背景色を選ぶ..."));
    auto* textRow = new QHBoxLayout;
    textRow->addWidget(TextColourBox, 1);
    textRow->addWidget(TextColourButton);
    auto* backgroundRow = new QHBoxLayout;
    backgroundRow->addWidget(BackgroundBox, 1);
    backgroundRow->addWidget(BackgroundButton);
    ProblemLabel = new QLabel(this);
    ProblemLabel->setWordWrap(true);
    ProblemLabel->setTextFormat(Qt::PlainText);
    QPalette warning = ProblemLabel->palette();
    warning.setColor(QPalette::WindowText, QColor(200, 0, 0));
    ProblemLabel->setPalette(warning);
    // The sample line the preview runs the rules over; the user may edit it.
    SampleEdit = new QLineEdit(QStringLiteral("2026/12/16 12:00:00 [ERROR] 接続に失敗しました (WARN: retry 3)"), this);
    Preview = new RulePreview(this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("パターン(&P):"), PatternEdit);
    form->addRow(QString(), options);
    // A row of two widgets gets no buddy of its own: the label names the box.
    const auto boxLabel = [this](const QString& text, QWidget* buddy) {
        auto* label = new QLabel(text, this);
        label->setBuddy(buddy);
        return label;
    };
    form->addRow(boxLabel(QStringLiteral("文字色(&T):"), TextColourBox), textRow);
    form->addRow(boxLabel(QStringLiteral("背景色(&B):"), BackgroundBox), backgroundRow);
    form->addRow(QString(), ProblemLabel);
    form->addRow(QStringLiteral("試す行(&S):"), SampleEdit);
    form->addRow(QStringLiteral("見本:"), Preview);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OkButton = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(listRow, 1);
    layout->addLayout(form);
    layout->addWidget(buttons);
    resize(640, 480);

    connect(List, &QListWidget::currentRowChanged, this, [this](int row) { ShowRule(row); });
    connect(AddButton, &QPushButton::clicked, this, [this] {
        HighlightRule rule;
        // A new rule marks only its matches, with the soft amber background.
        rule.wholeLine = false;
        rule.background = {RuleTone::SoftAmber, 0};
        // Inserted after the current rule; with none current, Current() is -1, so the rule goes at
        // the top.
        const int at = Current() + 1;
        rules_.insert(rules_.begin() + at, rule);
        flagged_.insert(flagged_.begin() + at, false);
        Refresh();
        Select(at);
        PatternEdit->setFocus();
    });
    connect(RemoveButton, &QPushButton::clicked, this, [this] {
        const int at = Current();
        if (at < 0) return;
        rules_.erase(rules_.begin() + at);
        flagged_.erase(flagged_.begin() + at);
        Refresh();
        // Selects the rule that took the removed one's place, or the new last one; this is -1 when
        // the list is now empty.
        Select(std::min(at, int(rules_.size()) - 1));
    });
    connect(UpButton, &QPushButton::clicked, this, [this] { Move(-1); });
    connect(DownButton, &QPushButton::clicked, this, [this] { Move(1); });
    connect(PatternEdit, &QLineEdit::textChanged, this, [this] { TakeEdits(); });
    for (QCheckBox* box : {RegexBox, CaseBox, WordBox, LineBox})
        connect(box, &QCheckBox::toggled, this, [this] { TakeEdits(); });
    for (QComboBox* box : {TextColourBox, BackgroundBox})
        connect(box, &QComboBox::activated, this, [this, box](int item) {
            // Choosing the exact item opens the picker at once; any other item is taken as it
            // stands.
            if (item == ExactItem)
                PickColour(box == BackgroundBox);
            else
                TakeEdits();
        });
    connect(TextColourButton, &QPushButton::clicked, this, [this] { PickColour(false); });
    connect(BackgroundButton, &QPushButton::clicked, this, [this] { PickColour(true); });
    connect(SampleEdit, &QLineEdit::textChanged, this, [this] { Refresh(); });

    Refresh();
    Select(rules_.empty() ? -1 : 0);
}

// setCurrentRow reaches ShowRule through currentRowChanged only when the row changes, so ShowRule
// is called here as well, for instance after a Refresh that kept the same row.
void HighlightDialog::Select(int row) {
    List->setCurrentRow(row);
    ShowRule(Current());
}

int HighlightDialog::Current() const {
    const int row = List->currentRow();
    // A row with no rule behind it counts as none.
    return row >= 0 && size_t(row) < rules_.size() ? row : -1;
}

void HighlightDialog::ShowRule(int row) {
    showing_ = true;
    // With no rule, the form is filled from a default rule and disabled.
    const bool any = row >= 0 && size_t(row) < rules_.size();
    const HighlightRule rule = any ? rules_[size_t(row)] : HighlightRule();
    for (QWidget* w : std::initializer_list<QWidget*>{PatternEdit, RegexBox, CaseBox, WordBox, LineBox, TextColourBox,
                                                      BackgroundBox, TextColourButton, BackgroundButton, RemoveButton})
        w->setEnabled(any);
    UpButton->setEnabled(any && row > 0);
    DownButton->setEnabled(any && size_t(row) + 1 < rules_.size());
    PatternEdit->setText(rule.pattern);
    RegexBox->setChecked(rule.regex);
    CaseBox->setChecked(rule.matchCase);
    WordBox->setChecked(rule.wholeWord);
    LineBox->setChecked(rule.wholeLine);
    TextColourBox->setCurrentIndex(ItemOf(rule.text));
    BackgroundBox->setCurrentIndex(ItemOf(rule.background));
    const QColor text = palette().color(QPalette::Text);
    TextColourBox->setItemIcon(
        ExactItem, Swatch(rule.text.tone == RuleTone::Exact ? RuleColourOn(rule.text, palette(), text) : QColor()));
    BackgroundBox->setItemIcon(
        ExactItem,
        Swatch(rule.background.tone == RuleTone::Exact ? RuleColourOn(rule.background, palette(), text) : QColor()));
    // A rule's own problem wins; the flagged note shows only for a rule without one.
    QString problem = any ? RuleProblem(rule) : QString();
    if (problem.isEmpty() && any && flagged_[size_t(row)]) problem = RuleCutText();
    ProblemLabel->setText(problem);
    showing_ = false;
}

void HighlightDialog::TakeEdits() {
    const int row = Current();
    // Ignores signals fired while ShowRule fills the form, and edits made when no rule is
    // selected.
    if (showing_ || row < 0) return;
    HighlightRule& rule = rules_[size_t(row)];
    rule.pattern = PatternEdit->text();
    rule.regex = RegexBox->isChecked();
    rule.matchCase = CaseBox->isChecked();
    rule.wholeWord = WordBox->isChecked();
    rule.wholeLine = LineBox->isChecked();
    const auto tone = [](int item, const RuleColour& was) -> RuleColour {
        switch (item) {
        case SoftRedItem: return {RuleTone::SoftRed, 0};
        case SoftAmberItem: return {RuleTone::SoftAmber, 0};
        case GreyItem: return {RuleTone::Grey, 0};
        // Keeps a colour that is already exact; a box moved to the exact item before any pick gets
        // a default RuleColour.
        case ExactItem: return was.tone == RuleTone::Exact ? was : RuleColour{};
        default: return {};
        }
    };
    rule.text = tone(TextColourBox->currentIndex(), rule.text);
    rule.background = tone(BackgroundBox->currentIndex(), rule.background);
    // An edited rule has not been tried on the text yet.
    flagged_[size_t(row)] = false;
    Refresh();
    // Reloads the form, so the swatches and the problem note follow the edit.
    ShowRule(row);
}

void HighlightDialog::PickColour(bool background) {
    const int row = Current();
    if (row < 0) return;
    RuleColour& colour = background ? rules_[size_t(row)].background : rules_[size_t(row)].text;
    const QColor initial = RuleColourOn(colour, palette(), palette().color(QPalette::Text));
    // A rule without a colour starts the picker at white. A cancelled pick (an invalid colour)
    // leaves the rule unchanged, but the form is still reloaded, so the box moves back from the
    // exact item to the rule's own.
    const QColor chosen = picker_(this, initial.isValid() ? initial : QColor(Qt::white));
    // Alpha is dropped; only the 0xRRGGBB bits are stored.
    if (chosen.isValid()) colour = ExactColour(chosen.rgb() & 0xFFFFFFu);
    Refresh();
    ShowRule(row);
}

void HighlightDialog::Move(int by) {
    const int row = Current();
    const int to = row + by;
    if (row < 0 || to < 0 || size_t(to) >= rules_.size()) return;
    std::swap(rules_[size_t(row)], rules_[size_t(to)]);
    // The flags swap along with their rules.
    const bool flag = flagged_[size_t(row)];
    flagged_[size_t(row)] = flagged_[size_t(to)];
    flagged_[size_t(to)] = flag;
    Refresh();
    Select(to);
}

void HighlightDialog::Refresh() {
    const int row = List->currentRow();
    bool usable = true;
    // Blocked so that removing and adding items does not fire currentRowChanged and reload the
    // form in the middle of the update.
    const QSignalBlocker blocker(List);
    while (List->count() > int(rules_.size())) delete List->takeItem(List->count() - 1);
    while (List->count() < int(rules_.size())) List->addItem(QString());
    for (size_t i = 0; i < rules_.size(); ++i) {
        const bool ok = RuleProblem(rules_[i]).isEmpty();
        usable = usable && ok;
        QListWidgetItem* item = List->item(int(i));
        item->setText(RuleLabel(rules_[i], flagged_[i], ok));
        item->setToolTip(flagged_[i] ? RuleCutText() : RuleProblem(rules_[i]));
    }
    // Restores the former row, clamped to the new last one; -1 stays -1.
    List->setCurrentRow(std::min(row, List->count() - 1));
    // OK needs every rule usable and at most MaxHighlightRules rules; Add is disabled once the
    // limit is reached.
    OkButton->setEnabled(usable && rules_.size() <= size_t(MaxHighlightRules));
    AddButton->setEnabled(rules_.size() < size_t(MaxHighlightRules));
    // The preview runs all rules, usable or not, on the current sample text.
    Preview->Show(rules_, SampleEdit->text());
}

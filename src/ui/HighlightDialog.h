#pragma once

#include "HighlightRule.h"

#include <QColor>
#include <QDialog>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class RulePreview;

// What the rules dialog edits: the rules in order, and which of them have reached their bound on
// some line (shown by the rule, until it is edited).
struct HighlightChoice {
    std::vector<HighlightRule> rules;
    std::vector<bool> flagged;
};

// Asks for a colour starting from initial; an invalid colour when cancelled.
using ColourPicker = std::function<QColor(QWidget* owner, const QColor& initial)>;

// The rules dialog: the list of rules with add, remove, up and down; the selected rule's pattern,
// options and colours, edited in place; a preview line that shows what every rule makes of a
// sample line. A rule that cannot be used is marked in the list and its reason shown, and OK
// stays disabled while any rule is such. The widgets are public for tests.
class HighlightDialog : public QDialog {
    Q_OBJECT

public:
    HighlightDialog(HighlightChoice choice, ColourPicker picker, QWidget* parent = nullptr);

    // The rules as edited.
    const std::vector<HighlightRule>& Rules() const { return rules_; }
    // The rule shown in the editors (-1 for none).
    int Current() const;

    QListWidget* List = nullptr;
    QPushButton* AddButton = nullptr;
    QPushButton* RemoveButton = nullptr;
    QPushButton* UpButton = nullptr;
    QPushButton* DownButton = nullptr;
    QLineEdit* PatternEdit = nullptr;
    QCheckBox* RegexBox = nullptr;
    QCheckBox* CaseBox = nullptr;
    QCheckBox* WordBox = nullptr;
    QCheckBox* LineBox = nullptr;
    QComboBox* TextColourBox = nullptr;
    QComboBox* BackgroundBox = nullptr;
    QPushButton* TextColourButton = nullptr;
    QPushButton* BackgroundButton = nullptr;
    QLabel* ProblemLabel = nullptr;
    QLineEdit* SampleEdit = nullptr;
    RulePreview* Preview = nullptr;
    QPushButton* OkButton = nullptr;

private:
    void Select(int row);
    void ShowRule(int row);
    void TakeEdits();
    void PickColour(bool background);
    void Move(int by);
    void Refresh();

    std::vector<HighlightRule> rules_;
    std::vector<bool> flagged_;
    ColourPicker picker_;
    bool showing_ = false;
};

#pragma once

#include "LineHighlighter.h"

#include <QString>
#include <QWidget>

#include <vector>

// A line of text as the view would colour it under a set of rules: the rules dialog's preview.
class RulePreview : public QWidget {
public:
    explicit RulePreview(QWidget* parent);

    // Shows text under rules.
    void Show(const std::vector<HighlightRule>& rules, const QString& text);
    // What the rules make of the text shown.
    LineColours Colours();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LineHighlighter highlighter_;
    QString text_;
};

/*
 * A widget that shows one line of sample text coloured by a set of rules. Show stores the rules
 * and text and schedules a repaint; paintEvent evaluates them afresh through Colours, fills the
 * whole-line background, and draws the text with each match's text and background colours as
 * format ranges. Colours are resolved against the widget's own palette through RuleColourOn.
 */
#include "RulePreview.h"

#include "RuleColouring.h"

#include <QPainter>
#include <QTextLayout>

RulePreview::RulePreview(QWidget* parent) : QWidget(parent) {
    // Room for the taller glyphs of a fallback font (Japanese text in a Latin font).
    setFixedHeight(fontMetrics().height() * 2);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RulePreview::Show(const std::vector<HighlightRule>& rules, const QString& text) {
    highlighter_.SetRules(rules);
    text_ = text;
    update();
}

LineColours RulePreview::Colours() {
    // Each evaluation starts a new paint with the default budget before the text is coloured.
    highlighter_.BeginPaint();
    return highlighter_.Colour(text_);
}

void RulePreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& p = palette();
    const QColor text = p.color(QPalette::Text);
    painter.fillRect(rect(), p.color(QPalette::Base));
    const LineColours colours = Colours();
    const auto& rules = highlighter_.Rules();
    QColor lineText = text;
    if (colours.lineRule >= 0) {
        const HighlightRule& rule = rules[size_t(colours.lineRule)];
        const QColor background = RuleColourOn(rule.background, p, text);
        if (background.isValid()) painter.fillRect(rect(), background);
        // Whole-line text colour replaces the palette's only when the rule sets one; matches
        // override it per range.
        if (rule.text.IsSet()) lineText = RuleColourOn(rule.text, p, text);
    }
    QList<QTextLayout::FormatRange> formats;
    for (const ColourSpan& span : colours.spans) {
        const HighlightRule& rule = rules[size_t(span.rule)];
        QTextCharFormat format;
        if (rule.text.IsSet()) format.setForeground(RuleColourOn(rule.text, p, text));
        if (rule.background.IsSet()) format.setBackground(RuleColourOn(rule.background, p, text));
        formats.append({int(span.start), int(span.length), format});
    }
    QTextLayout layout(text_, font());
    layout.beginLayout();
    // One line as wide as 1e6 pixels, so the sample never wraps; it is placed 4 pixels in and
    // centred vertically.
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(1e6);
        line.setPosition(QPointF(4, (height() - line.height()) / 2));
    }
    layout.endLayout();
    // The pen gives the colour of text outside any match's format range.
    painter.setPen(lineText);
    layout.draw(&painter, QPointF(), formats);
}

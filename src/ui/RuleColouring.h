#pragma once

#include "LineHighlighter.h"

#include <QColor>
#include <QList>
#include <QTextLayout>

#include <unordered_map>
#include <vector>

class QPainter;
class QPalette;
class TextDocument;
struct ShownPiece;

// The colour a tone or an exact colour gives on palette, with the view's text colour text: the
// soft tones are mixed into the palette's base colour, so they are pale on a light desktop and
// deep on a dark one, and the user's text stays readable on them. Invalid for no colour.
QColor RuleColourOn(const RuleColour& colour, const QPalette& palette, const QColor& text);

// The view's layer of rule colours: what the rules make of the lines painted, kept for the lines
// seen until the text or the rules change, and drawn as a line background, a line text colour and
// format ranges for the matches. Lines are evaluated only when painted.
class RuleColouring {
public:
    // New rules: every line is evaluated again; the flags start clear.
    void SetRules(std::vector<HighlightRule> rules);
    const std::vector<HighlightRule>& Rules() const { return highlighter_.Rules(); }
    // Whether the rules apply at all.
    void SetEnabled(bool enabled);
    bool Enabled() const { return enabled_; }
    // Which rules have reached their bound on some line (see LineHighlighter).
    std::vector<bool> Flags() const { return highlighter_.Flags(); }

    // Forgets what was found: of every line, or of line and the lines after it.
    void Forget() { kept_.clear(); }
    void ForgetFrom(qint64 line);

    // Starts a paint on palette, text being the view's text colour, with budget (shared with the
    // paint's other matching).
    void BeginPaint(const QPalette& palette, const QColor& text, PaintBudget budget = {});
    // Whether a line of this paint was left for the next one (the paint's budget ran out).
    bool LeftWork() const { return leftWork_; }

    // What the rules make of line; piece, when it shows the whole line, spares a decode. Null
    // when the rules are off.
    const LineColours* Of(const TextDocument& document, qint64 line, const ShownPiece* piece);
    // The whole-line rule's colours; invalid when it gives none.
    QColor LineText(const LineColours& colours) const;
    QColor LineBackground(const LineColours& colours) const;
    // Fills row, the line's rows, with its whole-line background, if it has one.
    void FillLine(QPainter& painter, const LineColours& colours, const QRectF& rows) const;
    // Fills the backgrounds of the matches that fall in piece, laid out at origin, before its
    // text is drawn: one rectangle a row each, far cheaper to draw than a format range.
    void FillMatches(QPainter& painter, const LineColours& colours, const ShownPiece& piece, QPointF origin) const;
    // Adds to formats the text colours of the matches that fall in piece, as ranges from the
    // piece's start.
    void AddMatchFormats(QList<QTextLayout::FormatRange>& formats, const LineColours& colours,
                         const ShownPiece& piece) const;

private:
    QColor Resolve(const RuleColour& colour) const;

    LineHighlighter highlighter_;
    bool enabled_ = true;
    bool leftWork_ = false;
    struct Kept {
        LineColours colours;
        quint64 paint = 0;  // the paint that found them
    };
    std::unordered_map<qint64, Kept> kept_;
    // No line after it is kept (it may be above the last one kept).
    qint64 lastKept_ = -1;
    quint64 paint_ = 0;
    QColor base_;
    QColor text_;
};

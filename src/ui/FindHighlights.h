#pragma once

#include "BoundedRegex.h"
#include "DocumentSearch.h"
#include "FindQuery.h"
#include "TextDocument.h"

#include <QList>
#include <QPalette>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

// The other matches' mark, under black text: a vivid yellow (most of it over a light base, solid
// over a dark one), told from the change marks' blue tint and from the rules' soft amber on
// either. The current match is a stronger orange, black text over it too.
QColor FindMatchTint(const QPalette& palette);
QColor CurrentMatchColour();

// The find layers of the view: every match of the find query on screen, and the current match
// (the one found last) above the selection. Matches are found line by line in the text as shown,
// only for the lines drawn, and kept for the lines drawn lately. They are found under the bounds
// of every regular expression (BoundedRegex.h) and within the paint's budget: a line the budget
// had no time for is shown without marks and matched in the next paint.
class FindHighlights {
public:
    // The query to show (null or unusable: no matches shown).
    void SetMatcher(std::shared_ptr<const LineMatcher> matcher);
    const std::shared_ptr<const LineMatcher>& Matcher() const { return matcher_; }
    // The match found last, or none.
    void SetCurrent(std::optional<TextMatch> match) { current_ = match; }
    const std::optional<TextMatch>& Current() const { return current_; }

    // The document changed: lines from line on (every line when 0) are matched anew.
    void ForgetFrom(qint64 line);

    // Starts a paint with budget (shared with the paint's other matching); the first line the
    // paint asks for is always matched, so paints make progress.
    void BeginPaint(PaintBudget budget);
    // Whether a line of this paint was left for the next one (the budget ran out).
    bool LeftWork() const { return leftWork_; }

    // The other matches that fall in the piece showing units [pieceStart, pieceStart + length) of
    // line (offsets as in the document), as ranges of the piece's text, for beneath the
    // selection. text is the piece's text, used on its own for a line too long to match whole.
    void AddMatches(const TextDocument& document, qint64 line, qint64 pieceStart, QStringView text,
                    const QPalette& palette, QList<QTextLayout::FormatRange>* ranges);
    // The current match's part of the same piece, for above the selection.
    void AddCurrent(qint64 pieceStart, qint64 length, QList<QTextLayout::FormatRange>* ranges) const;

private:
    // The matches of line, or null when the paint's budget is spent.
    const std::vector<LineMatch>* LineMatches(const TextDocument& document, qint64 line);
    // Whether the paint may match one more line.
    bool MayMatch();

    std::shared_ptr<const LineMatcher> matcher_;
    std::optional<TextMatch> current_;
    std::unordered_map<qint64, std::vector<LineMatch>> lines_;
    PaintBudget budget_;
    int linesThisPaint_ = 0;
    bool leftWork_ = false;
};

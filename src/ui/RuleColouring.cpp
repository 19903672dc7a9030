/*
 * Evaluates highlight rules on lines as they are painted, keeps each line's LineColours by line
 * number, and turns rule colours into QColors for drawing. Of finds or computes a line's colours;
 * each kept entry carries the paint counter that BeginPaint advances, so a line left partial by a
 * budget-limited paint is tried again at most once per paint. SetRules and ForgetFrom drop kept
 * entries when the rules or the text change. FillLine, FillMatches and AddMatchFormats draw a line
 * background, match backgrounds and match text colours. BeginPaint must come before the drawing
 * calls, as Resolve reads the base and text colours it stores.
 */
#include "RuleColouring.h"

#include "PieceLayouts.h"
#include "TextDocument.h"

#include <QPainter>
#include <QPalette>

#include <algorithm>

namespace {

// Lines whose colours are kept: many screens' worth; past it they are found again.
constexpr size_t KeptLines = 4096;

// Moves each channel of under toward over by amount and rounds: red 255 under, 225 over, amount
// 0.24 gives 255 - 7.2 + 0.5, so 248. The result is opaque whatever the inputs' alpha.
QColor Mix(const QColor& under, const QColor& over, qreal amount) {
    const auto channel = [&](int a, int b) { return int(a + (b - a) * amount + 0.5); };
    return QColor(channel(under.red(), over.red()), channel(under.green(), over.green()),
                  channel(under.blue(), over.blue()));
}

// Soft tones mix a fixed hue into the base; Grey pulls the text colour 45% toward the base. None
// and Exact give an invalid QColor, which callers read as no colour, so Exact must be handled
// before this.
QColor ToneOn(RuleTone tone, const QColor& base, const QColor& text) {
    // A dark base takes more of the hue to show it at all.
    const bool dark = base.lightnessF() < 0.5;
    switch (tone) {
    case RuleTone::SoftRed: return Mix(base, QColor(225, 45, 45), dark ? 0.38 : 0.24);
    case RuleTone::SoftAmber: return Mix(base, QColor(240, 165, 0), dark ? 0.38 : 0.30);
    case RuleTone::Grey: return Mix(text, base, 0.45);
    case RuleTone::None:
    case RuleTone::Exact: break;
    }
    return {};
}

}  // namespace

// Reads the base from palette directly, unlike Resolve, which uses the base stored by BeginPaint.
QColor RuleColourOn(const RuleColour& colour, const QPalette& palette, const QColor& text) {
    if (colour.tone == RuleTone::Exact) return QColor::fromRgb(colour.rgb);
    return ToneOn(colour.tone, palette.color(QPalette::Base), text);
}

void RuleColouring::SetRules(std::vector<HighlightRule> rules) {
    highlighter_.SetRules(std::move(rules));
    kept_.clear();
}

void RuleColouring::SetEnabled(bool enabled) {
    enabled_ = enabled;
}

void RuleColouring::ForgetFrom(qint64 line) {
    // An append forgets the old last line and the few after it that were kept: erased by key, not
    // by a walk over every line kept (thousands, at every check of a busy log).
    if (lastKept_ - line < qint64(kept_.size())) {
        for (qint64 kept = std::max<qint64>(0, line); kept <= lastKept_; ++kept) kept_.erase(kept);
    } else {
        std::erase_if(kept_, [line](const auto& entry) { return entry.first >= line; });
    }
    // Lowered only when line is at or below it, so a later ForgetFrom past every kept line erases
    // nothing.
    lastKept_ = std::min(lastKept_, line - 1);
}

// Advancing paint_ makes every entry marked partial by an earlier paint due for one more
// evaluation in this paint.
void RuleColouring::BeginPaint(const QPalette& palette, const QColor& text, PaintBudget budget) {
    highlighter_.BeginPaint(budget);
    ++paint_;
    leftWork_ = false;
    base_ = palette.color(QPalette::Base);
    text_ = text;
}

const LineColours* RuleColouring::Of(const TextDocument& document, qint64 line, const ShownPiece* piece) {
    if (!enabled_ || highlighter_.Rules().empty()) return nullptr;
    const auto found = kept_.find(line);
    // A line left partial by an earlier paint gets its turn again, once per paint.
    if (found != kept_.end() && (!found->second.colours.partial || found->second.paint == paint_))
        return &found->second.colours;
    LineColours colours;
    // Only a piece that starts at unit 0 and ends the line holds the whole line's text, so its
    // layout text is matched without decoding.
    if (piece && piece->bounds.unitStart == 0 && piece->endsLine) {
        colours = highlighter_.Colour(piece->layout.text());
    } else {
        // Only the head that is matched is decoded, however long the line.
        const qint64 start = document.LineByteStart(line);
        const qint64 end = document.LineByteEnd(line);
        qint64 passed = document.LineUnits(line);
        // For a line longer than MatchedUnits, AdvanceUnits gives the byte where that many units
        // end and rewrites passed, the unit count handed to DecodeBytes.
        const qint64 cut = passed <= MatchedUnits ? end : document.AdvanceUnits(start, end, MatchedUnits, &passed);
        colours = highlighter_.Colour(document.DecodeBytes(start, cut, passed));
    }
    if (colours.partial) leftWork_ = true;
    if (found != kept_.end()) {
        // A stale partial entry is overwritten in place under the same key.
        found->second = {std::move(colours), paint_};
        return &found->second.colours;
    }
    // At the cap every kept line is dropped at once rather than one evicted; lastKept_ stays as it
    // was, which only makes ForgetFrom erase keys that are already gone.
    if (kept_.size() >= KeptLines) kept_.clear();
    lastKept_ = std::max(lastKept_, line);
    return &kept_.emplace(line, Kept{std::move(colours), paint_}).first->second.colours;
}

QColor RuleColouring::Resolve(const RuleColour& colour) const {
    if (colour.tone == RuleTone::Exact) return QColor::fromRgb(colour.rgb);
    return ToneOn(colour.tone, base_, text_);
}

QColor RuleColouring::LineText(const LineColours& colours) const {
    // A negative lineRule means no whole-line rule matched.
    if (colours.lineRule < 0) return {};
    return Resolve(highlighter_.Rules()[size_t(colours.lineRule)].text);
}

QColor RuleColouring::LineBackground(const LineColours& colours) const {
    if (colours.lineRule < 0) return {};
    return Resolve(highlighter_.Rules()[size_t(colours.lineRule)].background);
}

void RuleColouring::FillLine(QPainter& painter, const LineColours& colours, const QRectF& rows) const {
    const QColor background = LineBackground(colours);
    if (background.isValid()) painter.fillRect(rows, background);
}

// Spans are in line units; each is clipped to the piece and shifted to layout positions: a piece
// from unit 100 with 50 units and a span of units 120 to 180 gives 20 to 50. The clipped range is
// then cut per layout row; min and abs keep the box right when the row's x for the end is left of
// its start, as in right-to-left text.
void RuleColouring::FillMatches(QPainter& painter, const LineColours& colours, const ShownPiece& piece,
                                QPointF origin) const {
    const QTextLayout& layout = piece.layout;
    const qint64 start = piece.bounds.unitStart;
    const qint64 length = layout.text().size();
    for (const ColourSpan& span : colours.spans) {
        const qint64 from = std::max<qint64>(span.start, start) - start;
        const qint64 to = std::min<qint64>(span.start + span.length, start + length) - start;
        if (from >= to) continue;
        const QColor background = Resolve(highlighter_.Rules()[size_t(span.rule)].background);
        if (!background.isValid()) continue;
        for (int r = 0; r < layout.lineCount(); ++r) {
            const QTextLine row = layout.lineAt(r);
            const qint64 rowStart = row.textStart();
            const qint64 rowEnd = rowStart + row.textLength();
            if (to <= rowStart || from >= rowEnd) continue;
            const qreal x1 = row.cursorToX(int(std::max(from, rowStart)));
            const qreal x2 = row.cursorToX(int(std::min(to, rowEnd)));
            const QRectF box = row.rect();
            painter.fillRect(
                QRectF(origin.x() + std::min(x1, x2), origin.y() + box.top(), std::abs(x2 - x1), box.height()),
                background);
        }
    }
}

// Clips spans to the piece as FillMatches does and emits ranges from the piece's first unit; spans
// whose rule gives no text colour add nothing.
void RuleColouring::AddMatchFormats(QList<QTextLayout::FormatRange>& formats, const LineColours& colours,
                                    const ShownPiece& piece) const {
    const qint64 start = piece.bounds.unitStart;
    const qint64 length = piece.layout.text().size();
    for (const ColourSpan& span : colours.spans) {
        const qint64 from = std::max<qint64>(span.start, start);
        const qint64 to = std::min<qint64>(span.start + span.length, start + length);
        if (from >= to) continue;
        const QColor text = Resolve(highlighter_.Rules()[size_t(span.rule)].text);
        if (!text.isValid()) continue;
        QTextCharFormat format;
        format.setForeground(text);
        formats.append({int(from - start), int(to - from), format});
    }
}

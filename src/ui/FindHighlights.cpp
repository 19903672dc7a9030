#include "FindHighlights.h"

#include <algorithm>

namespace {

// A line longer than this is matched a piece at a time: a screen must never cost a decode of a
// whole line of megabytes.
constexpr qint64 kWholeLineUnits = qint64(1) << 20;
// Lines whose matches are kept; a screen holds far fewer.
constexpr size_t kLinesKept = 2048;

QTextLayout::FormatRange Range(qint64 start, qint64 length, const QTextCharFormat& format) {
    QTextLayout::FormatRange range;
    range.start = int(start);
    range.length = int(length);
    range.format = format;
    return range;
}

// Within [0, length) of a piece that starts at pieceStart, the part of [from, to).
bool Clip(qint64 from, qint64 to, qint64 pieceStart, qint64 length, qint64* start, qint64* size) {
    const qint64 a = std::max(from, pieceStart) - pieceStart;
    const qint64 b = std::min(to, pieceStart + length) - pieceStart;
    *start = a;
    *size = b - a;
    return b > a;
}

}  // namespace

QColor FindMatchTint(const QPalette& palette) {
    const QColor yellow(255, 230, 40);
    const QColor base = palette.color(QPalette::Base);
    // A vivid yellow, under black text: a pale one on a light base would pass for the rules'
    // soft amber, a deep one on a dark base for their brown.
    if (base.lightnessF() < 0.5f) return QColor(240, 222, 70);
    const float share = 0.75f;
    QColor tint;
    tint.setRgbF(share * yellow.redF() + (1 - share) * base.redF(),
                 share * yellow.greenF() + (1 - share) * base.greenF(),
                 share * yellow.blueF() + (1 - share) * base.blueF());
    return tint;
}

QColor CurrentMatchColour() {
    return QColor(255, 150, 40);
}

void FindHighlights::SetMatcher(std::shared_ptr<const LineMatcher> matcher) {
    matcher_ = matcher && matcher->IsUsable() ? std::move(matcher) : nullptr;
    lines_.clear();
}

void FindHighlights::ForgetFrom(qint64 line) {
    if (line <= 0) {
        lines_.clear();
        return;
    }
    std::erase_if(lines_, [line](const auto& kept) { return kept.first >= line; });
}

void FindHighlights::BeginPaint(PaintBudget budget) {
    budget_ = budget;
    linesThisPaint_ = 0;
    leftWork_ = false;
}

bool FindHighlights::MayMatch() {
    if (linesThisPaint_++ > 0 && budget_.Spent()) {
        leftWork_ = true;
        return false;
    }
    return true;
}

const std::vector<LineMatch>* FindHighlights::LineMatches(const TextDocument& document, qint64 line) {
    auto kept = lines_.find(line);
    if (kept != lines_.end()) return &kept->second;
    if (!MayMatch()) return nullptr;
    if (lines_.size() >= kLinesKept) lines_.clear();
    return &lines_.emplace(line, matcher_->Matches(document.LineText(line))).first->second;
}

void FindHighlights::AddMatches(const TextDocument& document, qint64 line, qint64 pieceStart, QStringView text,
                                const QPalette& palette, QList<QTextLayout::FormatRange>* ranges) {
    if (!matcher_) return;
    QTextCharFormat format;
    format.setBackground(FindMatchTint(palette));
    // Read alike whatever the text colour, as over the current match.
    format.setForeground(QColor(Qt::black));
    const qint64 lineStart = document.LineCharStart(line);
    const qint64 length = text.size();
    auto add = [&](qint64 from, qint64 to) {
        qint64 start = 0;
        qint64 size = 0;
        if (Clip(from, to, pieceStart, length, &start, &size)) ranges->append(Range(start, size, format));
    };
    if (document.LineUnits(line) > kWholeLineUnits) {
        if (!MayMatch()) return;
        for (const LineMatch& m : matcher_->Matches(text)) add(pieceStart + m.start, pieceStart + m.start + m.length);
        return;
    }
    const std::vector<LineMatch>* matches = LineMatches(document, line);
    if (!matches) return;
    for (const LineMatch& m : *matches) {
        const qint64 from = lineStart + m.start;
        if (from >= pieceStart + length) break;
        add(from, from + m.length);
    }
}

void FindHighlights::AddCurrent(qint64 pieceStart, qint64 length, QList<QTextLayout::FormatRange>* ranges) const {
    if (!current_) return;
    qint64 start = 0;
    qint64 size = 0;
    if (!Clip(current_->offset, current_->offset + current_->length, pieceStart, length, &start, &size)) return;
    // Stands out from the selection beneath it and from the other matches.
    QTextCharFormat format;
    format.setBackground(CurrentMatchColour());
    format.setForeground(QColor(Qt::black));
    ranges->append(Range(start, size, format));
}

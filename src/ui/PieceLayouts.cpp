#include "ui/PieceLayouts.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Layouts kept between paints: a few screens' worth.
constexpr size_t kKeptPieces = 384;

// A row that never wraps still needs a width; this is far beyond any piece's text.
constexpr qreal kNoWrapWidth = 1e7;

// QTextLayout breaks rows at these even when told not to wrap; a piece must stay one row then.
void HideForcedBreaks(QString& text) {
    for (QChar& c : text) {
        if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = u' ';
    }
}

}  // namespace

PieceLayouts::PieceLayouts() {
    option_.setWrapMode(QTextOption::NoWrap);
    SetFont(QFont());
}

void PieceLayouts::SetDocument(const TextDocument* document) {
    document_ = document;
    kept_.clear();
    tables_.Clear();
    widest_ = 0;
}

void PieceLayouts::SetFont(const QFont& font) {
    font_ = font;
    const QFontMetricsF metrics(font);
    // A row must also hold the glyphs of fallback fonts (Japanese text in a Latin font), which
    // are often taller than the font's own.
    QTextLayout sample(QStringLiteral("Xgjあ漢字"), font);
    sample.beginLayout();
    QTextLine line = sample.createLine();
    sample.endLayout();
    ascent_ = std::max(metrics.ascent(), line.isValid() ? line.ascent() : 0);
    const qreal descent = std::max(metrics.descent(), line.isValid() ? line.descent() : 0);
    rowHeight_ = std::max(1, int(std::ceil(std::max(ascent_ + descent, metrics.lineSpacing()))));
    charWidth_ = std::max<qreal>(1, metrics.averageCharWidth());
    option_.setTabStopDistance(8 * charWidth_);
    kept_.clear();
    widest_ = 0;
}

void PieceLayouts::SetWrapWidth(qreal width) {
    width = std::max<qreal>(0, width);
    if (width == wrapWidth_) return;
    wrapWidth_ = width;
    option_.setWrapMode(width > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    kept_.clear();
}

void PieceLayouts::ForgetFrom(qint64 line) {
    std::erase_if(kept_, [line](const auto& entry) { return entry.second.piece->line >= line; });
}

std::shared_ptr<const ShownPiece> PieceLayouts::Piece(qint64 piece) {
    auto it = kept_.find(piece);
    if (it != kept_.end()) {
        it->second.used = ++clock_;
        return it->second.piece;
    }
    Trim();
    std::shared_ptr<ShownPiece> built = Build(piece);
    kept_.emplace(piece, Kept{built, ++clock_});
    return built;
}

int PieceLayouts::RowsOf(qint64 piece) {
    return Wraps() ? Piece(piece)->rows : 1;
}

std::shared_ptr<ShownPiece> PieceLayouts::Build(qint64 piece) {
    auto shown = std::make_shared<ShownPiece>();
    const PieceSpot spot = LocatePiece(*document_, piece);
    shown->piece = piece;
    shown->line = spot.line;
    shown->bounds = tables_.Bounds(*document_, spot.line, spot.index);
    shown->offset = document_->LineCharStart(spot.line) + shown->bounds.unitStart;
    shown->endsLine = spot.index + 1 == PiecesOfLine(*document_, spot.line);

    QString text = document_->DecodeBytes(shown->bounds.byteStart, shown->bounds.byteEnd,
                                          shown->bounds.unitEnd - shown->bounds.unitStart);
    HideForcedBreaks(text);
    QTextLayout& layout = shown->layout;
    layout.setText(text);
    layout.setFont(font_);
    layout.setTextOption(option_);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    int rows = 0;
    for (;;) {
        QTextLine row = layout.createLine();
        if (!row.isValid()) break;
        row.setLineWidth(Wraps() ? wrapWidth_ : kNoWrapWidth);
        // Every row's baseline at the same height, whatever fonts its glyphs come from.
        row.setPosition(QPointF(0, rows * rowHeight_ + ascent_ - row.ascent()));
        widest_ = std::max(widest_, row.naturalTextWidth());
        ++rows;
        if (!Wraps()) break;
    }
    layout.endLayout();
    shown->rows = std::max(1, rows);
    return shown;
}

void PieceLayouts::Trim() {
    if (kept_.size() < kKeptPieces) return;
    // Drop the older half at once, so trimming is rare.
    std::vector<quint64> uses;
    uses.reserve(kept_.size());
    for (const auto& [piece, kept] : kept_) uses.push_back(kept.used);
    std::nth_element(uses.begin(), uses.begin() + uses.size() / 2, uses.end());
    const quint64 cut = uses[uses.size() / 2];
    std::erase_if(kept_, [cut](const auto& entry) { return entry.second.used < cut; });
}

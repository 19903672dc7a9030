#pragma once

#include "TextDocument.h"
#include "TextPieces.h"

#include <QFont>
#include <QTextLayout>

#include <memory>
#include <unordered_map>

// One piece of the document as the view shows it: its text laid out in rows.
struct ShownPiece {
    qint64 piece = 0;
    qint64 line = 0;
    PieceBounds bounds{};
    qint64 offset = 0;      // character offset of the piece's first character
    bool endsLine = false;  // the line's last piece: the line break follows it
    QTextLayout layout;
    int rows = 1;
};

// Lays out the pieces the view needs, and only those, and keeps the most recently used ones, so
// painting and moving the caret cost work in proportion to what is on screen. Rows all have the
// same height; a piece wraps at the wrap width, or stays one row when there is none.
class PieceLayouts {
public:
    PieceLayouts();

    // Drops every layout; document is the one shown from now on (kept alive by the caller).
    void SetDocument(const TextDocument* document);
    // Drops every layout and measures rows for font.
    void SetFont(const QFont& font);
    // Wrap at width pixels, or not at all for 0. Drops every layout when it changes.
    void SetWrapWidth(qreal width);
    // Drops the layouts of line and every line after it (the document grew there).
    void ForgetFrom(qint64 line);

    bool Wraps() const { return wrapWidth_ > 0; }
    int RowHeight() const { return rowHeight_; }
    qreal CharWidth() const { return charWidth_; }
    // The widest row laid out so far (no-wrap), for the horizontal scroll range.
    qreal WidestRow() const { return widest_; }

    // The laid-out piece (piece within [0, TotalPieces)). Lays it out when not kept.
    std::shared_ptr<const ShownPiece> Piece(qint64 piece);
    // Rows of piece: 1 without wrapping (no layout needed), else its layout's line count.
    int RowsOf(qint64 piece);

    PieceTables& Tables() { return tables_; }

private:
    std::shared_ptr<ShownPiece> Build(qint64 piece);
    void Trim();

    const TextDocument* document_ = nullptr;
    QFont font_;
    qreal wrapWidth_ = 0;
    int rowHeight_ = 1;
    qreal ascent_ = 0;
    qreal charWidth_ = 1;
    qreal widest_ = 0;
    QTextOption option_;
    PieceTables tables_;
    struct Kept {
        std::shared_ptr<ShownPiece> piece;
        quint64 used;
    };
    std::unordered_map<qint64, Kept> kept_;
    quint64 clock_ = 0;
};

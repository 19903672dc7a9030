/*
 * Builds a document that mixes short, empty, CR LF and very long lines. It then walks every line's
 * pieces in order and checks four things: global piece numbers run on without gaps between lines,
 * LocatePiece maps each number back to its line and index, each piece's bounds start where the
 * previous piece ended, and the pieces together end exactly at the line's end.
 */
#include "TextPieces.h"

#include <gtest/gtest.h>

TEST(TextPieces, NumberEveryPieceOnceAndCoverEachLine) {
    // Short lines, long lines of several sizes (one of them with surrogate pairs on the piece
    // boundaries) and a long open last line.
    QByteArray bytes = "short\n";
    bytes += QByteArray(TextPieceUnits * 2, 'x') + "\n";
    bytes += "\n";
    QByteArray astral;
    while (astral.size() < TextPieceUnits * 6) astral += "a\xF0\x9F\x98\x80";
    bytes += astral + "\r\n";
    bytes += QByteArray(TextPieceUnits + 1, 'y') + "\n";
    bytes += QByteArray(TextPieceUnits * 2 + 5, 'z');
    auto document = TextDocument::FromBytes(bytes);
    PieceTables tables;
    qint64 piece = 0;
    // Piece is a running global number, so it must equal FirstPieceOfLine each time a new line
    // begins.
    for (qint64 line = 0; line < document->LineCount(); ++line) {
        ASSERT_EQ(FirstPieceOfLine(*document, line), piece) << line;
        const qint64 count = PiecesOfLine(*document, line);
        qint64 byte = document->LineByteStart(line);
        qint64 unit = 0;
        for (qint64 index = 0; index < count; ++index, ++piece) {
            const PieceSpot spot = LocatePiece(*document, piece);
            ASSERT_EQ(spot.line, line) << piece;
            ASSERT_EQ(spot.index, index) << piece;
            const PieceBounds bounds = tables.Bounds(*document, line, index);
            ASSERT_EQ(bounds.byteStart, byte) << piece;
            ASSERT_EQ(bounds.unitStart, unit) << piece;
            // The check allows one unit beyond TextPieceUnits.
            ASSERT_LE(bounds.unitEnd - bounds.unitStart, TextPieceUnits + 1) << piece;
            // Decoding a piece's bytes on their own must give exactly its unit count, so no piece
            // boundary falls inside a character.
            ASSERT_EQ(document->DecodeBytes(bounds.byteStart, bounds.byteEnd).size(),
                      bounds.unitEnd - bounds.unitStart);
            ASSERT_EQ(tables.PieceOfUnit(*document, line, bounds.unitStart), index) << piece;
            byte = bounds.byteEnd;
            unit = bounds.unitEnd;
        }
        // After the last piece, both counters must have reached the line's end, so the pieces
        // leave no gap.
        EXPECT_EQ(byte, document->LineByteEnd(line)) << line;
        EXPECT_EQ(unit, document->LineUnits(line)) << line;
    }
    EXPECT_EQ(TotalPieces(*document), piece);
}

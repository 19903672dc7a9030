/*
 * Splits each line into pieces of about TextPieceUnits UTF-16 units, the rows a view lays out, and
 * maps between piece numbers, lines and byte ranges. Counting rests on the LongLine list: each
 * entry carries its line's extra pieces and the extra pieces of the long lines before it, while
 * the open last line's pieces are counted from its units. PieceTables holds, for a few recently
 * used lines, a map from piece index to the byte, unit, escape grammar and style where that piece
 * starts. Each start is found by a walk from the nearest known start or checkpoint, and later
 * calls reuse it.
 */
#include "TextPieces.h"

#include <algorithm>

namespace {

// Lines whose piece starts are kept at once; past this, the least recently used table is dropped.
constexpr size_t kTablesKept = 8;
// Piece starts kept for one line: many screens' worth.
constexpr size_t kStartsKept = 4096;

// A line of 0 units still has one piece; 2.5 times TextPieceUnits gives 3.
qint64 PiecesForUnits(qint64 units) {
    return units <= TextPieceUnits ? 1 : (units + TextPieceUnits - 1) / TextPieceUnits;
}

// The long line entry at or before line, or null.
const LongLine* LongLineAtOrBefore(const std::vector<LongLine>& longLines, qint64 line) {
    // Entries are in line order, so the last entry whose line is not past line sits just before
    // the upper bound.
    auto after = std::upper_bound(longLines.begin(), longLines.end(), line,
                                  [](qint64 value, const LongLine& entry) { return value < entry.line; });
    return after == longLines.begin() ? nullptr : &*(after - 1);
}

}  // namespace

qint64 PiecesOfLine(const LineSource& lines, qint64 line) {
    return PiecesForUnits(lines.LineUnits(LineNumber(line)).get());
}

qint64 TotalPieces(const LineSource& lines) {
    // No rows show as one empty one, as an empty document's.
    const qint64 last = lines.LineCount().get() - 1;
    // A source with no lines still counts one piece.
    if (last < 0) return 1;
    // Lines before last contribute one piece each plus the extras of closed long lines; the open
    // last line is absent from LongLines, so its pieces are counted here.
    return lines.ExtraPieces() + last + PiecesOfLine(lines, last);
}

qint64 FirstPieceOfLine(const LineSource& lines, qint64 line) {
    // Only long lines strictly before line shift its first piece; extraBefore plus extra are all
    // extras up to and including that entry.
    const LongLine* before = LongLineAtOrBefore(lines.LongLines(), line - 1);
    return line + (before ? before->extraBefore + before->extra : 0);
}

PieceSpot LocatePiece(const LineSource& lines, qint64 piece) {
    piece = std::clamp<qint64>(piece, 0, TotalPieces(lines) - 1);
    const std::vector<LongLine>& longLines = lines.LongLines();
    // The last long line whose first piece is at or before piece.
    auto after = std::upper_bound(longLines.begin(), longLines.end(), piece, [](qint64 value, const LongLine& entry) {
        return value < entry.line + entry.extraBefore;
    });
    if (after == longLines.begin()) {
        const qint64 lastLine = std::max<qint64>(0, lines.LineCount().get() - 1);
        // With no long line at or before piece, pieces and lines coincide; a piece past the last
        // line lands in the open last line's pieces.
        return piece <= lastLine ? PieceSpot{piece, 0} : PieceSpot{lastLine, piece - lastLine};
    }
    const LongLine& entry = *(after - 1);
    const qint64 first = entry.line + entry.extraBefore;
    if (piece <= first + entry.extra) return {entry.line, piece - first};
    const qint64 line = entry.line + (piece - first - entry.extra);
    const qint64 lastLine = lines.LineCount().get() - 1;
    if (line <= lastLine) return {line, 0};
    // Pieces past the last line belong to the open last line, which LongLines leaves out.
    return {lastLine, line - lastLine};
}

qint64 PiecesOfLine(const TextDocument& document, qint64 line) {
    return PiecesOfLine(DocumentLines::Of(document), line);
}

qint64 TotalPieces(const TextDocument& document) {
    return TotalPieces(DocumentLines::Of(document));
}

qint64 FirstPieceOfLine(const TextDocument& document, qint64 line) {
    return FirstPieceOfLine(DocumentLines::Of(document), line);
}

PieceSpot LocatePiece(const TextDocument& document, qint64 piece) {
    return LocatePiece(DocumentLines::Of(document), piece);
}

PieceTables::Table& PieceTables::TableOf(const LineSource& lines, qint64 line) {
    ++clock_;
    for (Table& table : tables_) {
        if (table.line == line) {
            table.used = clock_;
            return table;
        }
    }
    if (tables_.size() >= kTablesKept) {
        tables_.erase(std::min_element(tables_.begin(), tables_.end(),
                                       [](const Table& a, const Table& b) { return a.used < b.used; }));
    }
    // Piece 0 starts at the line's start in the default style, so it is marked styled and seeds
    // every walk.
    tables_.push_back({line, {{0, {lines.LineByteStart(LineNumber(line)).get(), 0, {}, AnsiStyle(), true}}}, clock_});
    return tables_.back();
}

PieceTables::Start PieceTables::StartOf(const LineSource& lines, Table& table, qint64 index) {
    // Piece 0 is always in the map, since neither the cap nor Trim removes it, so prev of the
    // upper bound is valid.
    auto known = std::prev(table.starts.upper_bound(index));
    if (known->first == index) return known->second;
    // A piece begins at the first character boundary at or after its multiple of TextPieceUnits,
    // wherever the walk to it starts.
    const qint64 target = index * TextPieceUnits;
    Start from = known->second;
    const UnitCheckpoint* checkpoint = lines.CheckpointBeforeUnit(LineNumber(table.line), CharOffset(target));
    // A checkpoint past the best known start shortens the walk; its style is unknown, so the start
    // is not styled.
    if (checkpoint && checkpoint->byte > from.byte)
        from = {checkpoint->byte, checkpoint->units, checkpoint->grammar, AnsiStyle(), false};
    // The open line's unscanned tail is one placeholder character, never a piece start.
    const qint64 end = lines.ScannedEnd(LineNumber(table.line)).get();
    qint64 passed = 0;
    AnsiGrammar grammar = from.grammar;
    const qint64 byte = lines
                            .AdvanceUnits(ByteOffset(from.byte), ByteOffset(qMax(from.byte, end)), target - from.unit,
                                          &passed, &grammar)
                            .get();
    // When the map is full, every start but piece 0 is dropped.
    if (table.starts.size() >= kStartsKept) table.starts.erase(std::next(table.starts.begin()), table.starts.end());
    const Start start{byte, from.unit + passed, grammar, AnsiStyle(), false};
    table.starts.emplace(index, start);
    return start;
}

PieceBounds PieceTables::Bounds(const LineSource& lines, qint64 line, qint64 index) {
    const LineNumber row(line);
    const qint64 units = lines.LineUnits(row).get();
    const qint64 count = PiecesForUnits(units);
    // A line of a single piece is its whole byte range, with no table.
    if (count == 1) return {lines.LineByteStart(row).get(), lines.LineByteEnd(row).get(), 0, units};
    index = std::clamp<qint64>(index, 0, count - 1);
    Table& table = TableOf(lines, line);
    const Start start = StartOf(lines, table, index);
    if (index + 1 == count) return {start.byte, lines.LineByteEnd(row).get(), start.unit, units};
    const Start next = StartOf(lines, table, index + 1);
    return {start.byte, next.byte, start.unit, next.unit};
}

// Piece starts fall on the first character boundary at or after each multiple of TextPieceUnits.
// So a unit just past a multiple, inside a character that spans it, belongs to the piece before:
// if the multiple 100 falls inside a pair at 99, piece 1 starts at 101 and unit 100 gives piece 0.
qint64 PieceTables::PieceOfUnit(const LineSource& lines, qint64 line, qint64 unit) {
    const qint64 count = PiecesOfLine(lines, line);
    if (count == 1) return 0;
    qint64 index = std::clamp<qint64>(unit / TextPieceUnits, 0, count - 1);
    Table& table = TableOf(lines, line);
    if (index > 0 && unit < StartOf(lines, table, index).unit) --index;
    return index;
}

PieceBounds PieceTables::Bounds(const TextDocument& document, qint64 line, qint64 index) {
    return Bounds(DocumentLines::Of(document), line, index);
}

qint64 PieceTables::PieceOfUnit(const TextDocument& document, qint64 line, qint64 unit) {
    return PieceOfUnit(DocumentLines::Of(document), line, unit);
}

AnsiStyle PieceTables::StyleAt(const TextDocument& document, qint64 line, qint64 index) {
    return StyleAt(DocumentLines::Of(document), line, index);
}

AnsiStyle PieceTables::StyleAt(const LineSource& lines, qint64 line, qint64 index) {
    if (!lines.HidesEscapes() || index <= 0) return {};
    const qint64 count = PiecesOfLine(lines, line);
    if (count == 1) return {};
    index = std::min(index, count - 1);
    Table& table = TableOf(lines, line);
    // From the nearest piece before whose style is known; further back than kStyledWalk pieces
    // the line is taken up plain, so a jump into a line of gigabytes reads no gigabyte.
    qint64 from = index;
    AnsiStyle style;
    // Looks back at most kStyledWalk pieces for a start whose style is known; piece 0 always is.
    for (; from >= 0 && index - from <= kStyledWalk; --from) {
        const auto known = table.starts.find(from);
        if (known != table.starts.end() && known->second.styled) {
            style = known->second.style;
            break;
        }
    }
    // Too far from any known style: the default style is given rather than decoding the whole
    // line.
    if (from < 0 || index - from > kStyledWalk) return {};
    for (qint64 k = from; k < index; ++k) {
        const Start start = StartOf(lines, table, k);
        const Start next = StartOf(lines, table, k + 1);
        QString raw;
        style = lines.DecodeStyled(ByteOffset(start.byte), ByteOffset(next.byte), style, &raw).endStyle;
        // StartOf has just stored k + 1, unless the cap dropped it, so its end style is recorded
        // for later calls.
        if (const auto found = table.starts.find(k + 1); found != table.starts.end()) {
            found->second.style = style;
            found->second.styled = true;
        }
    }
    return style;
}

void PieceTables::Trim(qint64 line, qint64 byte) {
    for (Table& table : tables_) {
        if (table.line != line) continue;
        // Drops each start at or past byte on line, except piece 0, so those starts are walked
        // again when next asked.
        std::erase_if(table.starts, [byte](const auto& entry) { return entry.first > 0 && entry.second.byte >= byte; });
    }
}

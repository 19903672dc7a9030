#include "TextPieces.h"

#include <algorithm>

namespace {

constexpr size_t kTablesKept = 8;

qint64 PiecesForUnits(qint64 units) {
    return units <= TextPieceUnits ? 1 : (units + TextPieceUnits - 1) / TextPieceUnits;
}

// The long line entry at or before line, or null.
const LongLine* LongLineAtOrBefore(const std::vector<LongLine>& longLines, qint64 line) {
    auto after = std::upper_bound(longLines.begin(), longLines.end(), line,
                                  [](qint64 value, const LongLine& entry) { return value < entry.line; });
    return after == longLines.begin() ? nullptr : &*(after - 1);
}

}  // namespace

qint64 PiecesOfLine(const TextDocument& document, qint64 line) {
    return PiecesForUnits(document.LineUnits(line));
}

qint64 TotalPieces(const TextDocument& document) {
    const qint64 last = document.LineCount() - 1;
    return document.State().extraPieces + last + PiecesOfLine(document, last);
}

qint64 FirstPieceOfLine(const TextDocument& document, qint64 line) {
    const LongLine* before = LongLineAtOrBefore(document.LongLines(), line - 1);
    return line + (before ? before->extraBefore + before->extra : 0);
}

PieceSpot LocatePiece(const TextDocument& document, qint64 piece) {
    piece = std::clamp<qint64>(piece, 0, TotalPieces(document) - 1);
    const std::vector<LongLine>& longLines = document.LongLines();
    // The last long line whose first piece is at or before piece.
    auto after = std::upper_bound(longLines.begin(), longLines.end(), piece, [](qint64 value, const LongLine& entry) {
        return value < entry.line + entry.extraBefore;
    });
    if (after == longLines.begin()) {
        const qint64 lastLine = document.LineCount() - 1;
        return piece <= lastLine ? PieceSpot{piece, 0} : PieceSpot{lastLine, piece - lastLine};
    }
    const LongLine& entry = *(after - 1);
    const qint64 first = entry.line + entry.extraBefore;
    if (piece <= first + entry.extra) return {entry.line, piece - first};
    const qint64 line = entry.line + (piece - first - entry.extra);
    const qint64 lastLine = document.LineCount() - 1;
    if (line <= lastLine) return {line, 0};
    return {lastLine, line - lastLine};
}

PieceTables::Table& PieceTables::TableOf(const TextDocument& document, qint64 line) {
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
    tables_.push_back({line, {{document.LineByteStart(line), 0}}, clock_});
    return tables_.back();
}

PieceTables::Start PieceTables::StartOf(const TextDocument& document, Table& table, qint64 index) {
    const bool last = document.IsLastLine(table.line);
    // The open line's unscanned tail is one placeholder character, never a piece start.
    const qint64 end = last ? document.State().position : document.LineByteEnd(table.line);
    while (qint64(table.starts.size()) <= index) {
        const Start from = table.starts.back();
        const qint64 wanted = qint64(table.starts.size()) * TextPieceUnits - from.unit;
        qint64 passed = 0;
        const qint64 byte = document.AdvanceUnits(from.byte, qMax(from.byte, end), wanted, &passed);
        table.starts.push_back({byte, from.unit + passed});
    }
    return table.starts[size_t(index)];
}

PieceBounds PieceTables::Bounds(const TextDocument& document, qint64 line, qint64 index) {
    const qint64 count = PiecesOfLine(document, line);
    if (count == 1) return {document.LineByteStart(line), document.LineByteEnd(line), 0, document.LineUnits(line)};
    index = std::clamp<qint64>(index, 0, count - 1);
    Table& table = TableOf(document, line);
    const Start start = StartOf(document, table, index);
    if (index + 1 == count) return {start.byte, document.LineByteEnd(line), start.unit, document.LineUnits(line)};
    const Start next = StartOf(document, table, index + 1);
    return {start.byte, next.byte, start.unit, next.unit};
}

qint64 PieceTables::PieceOfUnit(const TextDocument& document, qint64 line, qint64 unit) {
    const qint64 count = PiecesOfLine(document, line);
    if (count == 1) return 0;
    qint64 index = std::clamp<qint64>(unit / TextPieceUnits, 0, count - 1);
    Table& table = TableOf(document, line);
    if (index > 0 && unit < StartOf(document, table, index).unit) --index;
    return index;
}

void PieceTables::Trim(qint64 line, qint64 byte) {
    for (Table& table : tables_) {
        if (table.line != line) continue;
        while (table.starts.size() > 1 && table.starts.back().byte >= byte) table.starts.pop_back();
    }
}

/*
 * DocumentLines answers each LineSource query by forwarding it to the TextDocument it holds,
 * wrapping the plain qint64 results in the LineNumber, ByteOffset and CharOffset types.
 * LineSource's own non-pure methods are built on the virtual ones. Per-row decoding goes to
 * Document() at FileLine(row), so a selection reads the document line its row shows.
 * NormalizeOffset and Text work only through LineOfOffset, LineCharStart, LineUnits and LineSlice,
 * so any source that implements those gets both. A source without a document of its own answers
 * with one shared empty document.
 */
#include "LineSource.h"

#include "TextDocument.h"

#include <algorithm>

DocumentLines::DocumentLines(std::shared_ptr<const TextDocument> document) : document_(std::move(document)) {}

LineNumber DocumentLines::LineCount() const {
    return LineNumber(document_->LineCount());
}

ByteOffset DocumentLines::LineByteStart(LineNumber row) const {
    return ByteOffset(document_->LineByteStart(row.get()));
}

ByteOffset DocumentLines::LineByteEnd(LineNumber row) const {
    return ByteOffset(document_->LineByteEnd(row.get()));
}

CharOffset DocumentLines::LineUnits(LineNumber row) const {
    return CharOffset(document_->LineUnits(row.get()));
}

CharOffset DocumentLines::LineCharStart(LineNumber row) const {
    return CharOffset(document_->LineCharStart(row.get()));
}

CharOffset DocumentLines::TextLength() const {
    return CharOffset(document_->TextLength());
}

LineNumber DocumentLines::LineOfOffset(CharOffset offset) const {
    return LineNumber(document_->LineOfOffset(offset.get()));
}

QString DocumentLines::LineText(LineNumber row) const {
    return document_->LineText(row.get());
}

QString DocumentLines::LineSlice(LineNumber row, CharOffset left, CharOffset right) const {
    return document_->LineSlice(row.get(), left.get(), right.get());
}

CharOffset DocumentLines::MaxLineUnits() const {
    return CharOffset(document_->MaxLineUnits());
}

const std::vector<LongLine>& DocumentLines::LongLines() const {
    return document_->LongLines();
}

quint64 DocumentLines::Revision() const {
    return document_->Revision();
}

DocumentLines DocumentLines::Of(const TextDocument& document) {
    // An alias with no owner: the caller keeps the document alive.
    return DocumentLines(std::shared_ptr<const TextDocument>(std::shared_ptr<const TextDocument>(), &document));
}

LineNumber DocumentLines::TextLineCount() const {
    return LineNumber(document_->TextLineCount());
}

qint64 DocumentLines::ExtraPieces() const {
    return document_->State().extraPieces;
}

CharOffset DocumentLines::NormalizeOffset(CharOffset offset) const {
    return CharOffset(document_->NormalizeOffset(offset.get()));
}

QString DocumentLines::Text(CharOffset from, CharOffset to, QStringView lineBreak) const {
    return document_->Text(from.get(), to.get(), lineBreak);
}

// A function-local static, built on the first call and shared by every source that does not
// override Document(). Returning it by reference stays valid for the rest of the program.
const std::shared_ptr<const TextDocument>& LineSource::Document() const {
    static const std::shared_ptr<const TextDocument> none = TextDocument::Empty();
    return none;
}

// The last long line's extraBefore already sums the extras of every long line before it, so adding
// its own extra gives the total. For example, extraBefore 5 plus extra 2 gives 7; no long lines
// gives 0.
qint64 LineSource::ExtraPieces() const {
    const std::vector<LongLine>& longLines = LongLines();
    return longLines.empty() ? 0 : longLines.back().extraBefore + longLines.back().extra;
}

// No rows returns 0 first, since LineOfOffset is undefined then. Example: row 0 holds 3 units from
// 0, and row 1 starts at 5 (the break counts as two). Offset 4 lies in row 0's break, maps to row
// 0 and becomes min(4, 3) = 3; offset 5 stays 5.
CharOffset LineSource::NormalizeOffset(CharOffset offset) const {
    if (LineCount().get() == 0) return CharOffset(0);
    const CharOffset clamped(std::clamp<qint64>(offset.get(), 0, TextLength().get()));
    const LineNumber row = LineOfOffset(clamped);
    return std::min(clamped, LineCharStart(row) + LineUnits(row));
}

bool LineSource::HidesEscapes() const {
    return Document()->HidesEscapes();
}

// The row is mapped to its file line first, because a selection's row numbers differ from the
// document's lines.
bool LineSource::IsOpenRow(LineNumber row) const {
    return Document()->IsLastLine(FileLine(row).get());
}

// The open row's bytes may reach past what was scanned, so its end is the document's scan position
// rather than LineByteEnd.
ByteOffset LineSource::ScannedEnd(LineNumber row) const {
    return IsOpenRow(row) ? ByteOffset(Document()->State().position) : LineByteEnd(row);
}

const UnitCheckpoint* LineSource::CheckpointBeforeUnit(LineNumber row, CharOffset unit) const {
    return Document()->CheckpointBeforeUnit(FileLine(row).get(), unit.get());
}

QString LineSource::DecodeBytes(ByteOffset from, ByteOffset to, qint64 units) const {
    return Document()->DecodeBytes(from.get(), to.get(), units);
}

AnsiLine LineSource::DecodeStyled(ByteOffset from, ByteOffset to, const AnsiStyle& start, QString* raw) const {
    return Document()->DecodeStyled(from.get(), to.get(), start, raw);
}

ByteOffset LineSource::AdvanceUnits(ByteOffset from, ByteOffset to, qint64 wanted, qint64* passed,
                                    AnsiGrammar* grammar) const {
    return ByteOffset(Document()->AdvanceUnits(from.get(), to.get(), wanted, passed, grammar));
}

// After normalizing, both offsets lie within row text, and an empty or reversed range yields "".
// Example: rows "abc" (from 0) and "de" (from 5), from 1 to 6: row 0 gives [1,3) "bc", then
// lineBreak, then row 1 gives [0,1) "d". Middle rows are taken whole.
QString LineSource::Text(CharOffset from, CharOffset to, QStringView lineBreak) const {
    from = NormalizeOffset(from);
    to = NormalizeOffset(to);
    if (!(from < to)) return {};
    const LineNumber first = LineOfOffset(from);
    const LineNumber last = LineOfOffset(to);
    QString text;
    for (LineNumber row = first; row <= last; row += LineNumber(1)) {
        const CharOffset start = LineCharStart(row);
        const CharOffset left = row == first ? from - start : CharOffset(0);
        const CharOffset right = row == last ? to - start : LineUnits(row);
        if (row != first) text += lineBreak;
        text += LineSlice(row, left, right);
    }
    return text;
}

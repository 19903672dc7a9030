#pragma once

#include "AnsiEscapes.h"
#include "LineScanner.h"
#include "Units.h"

#include <QString>

#include <memory>
#include <vector>

class TextDocument;
struct UnitCheckpoint;

// The lines a view draws: the whole document, or some of its lines (FilteredLines). Rows are
// numbered from 0; each is one line of the file, shown with its own text. Character offsets are
// the source's own: UTF-16 code units, the rows joined by line breaks counted as two (no break
// after the last row). Reading belongs to one thread, the one that owns the source.
class LineSource {
public:
    virtual ~LineSource() = default;

    // Rows; 0 only for a selection of no lines (a document always has one). O(1).
    virtual LineNumber LineCount() const = 0;
    // The line of the file that row shows (0-based). O(1) for a document, O(lines per block)
    // for a selection.
    virtual LineNumber FileLine(LineNumber row) const = 0;
    // The bytes of the file that hold row's text, its line break not included.
    virtual ByteOffset LineByteStart(LineNumber row) const = 0;
    virtual ByteOffset LineByteEnd(LineNumber row) const = 0;
    // Characters of row's text, its line break not included.
    virtual CharOffset LineUnits(LineNumber row) const = 0;
    // Where row starts in the source's offsets.
    virtual CharOffset LineCharStart(LineNumber row) const = 0;
    // The length of the source's text (0 for no rows). O(1).
    virtual CharOffset TextLength() const = 0;
    // The row holding offset (clamped); an offset in a break belongs to the row it ends.
    // Undefined for no rows. O(log rows).
    virtual LineNumber LineOfOffset(CharOffset offset) const = 0;
    // row's text, without its line break. Costs a pass over the line.
    virtual QString LineText(LineNumber row) const = 0;
    // Units [left, right) of row's text (clamped to it); of a long line only those units are
    // decoded, as TextDocument::LineSlice does: how the view reads a line in pieces.
    virtual QString LineSlice(LineNumber row, CharOffset left, CharOffset right) const = 0;
    // The longest row in characters (an upper bound). O(1).
    virtual CharOffset MaxLineUnits() const = 0;
    // Rows longer than TextPieceUnits, the file's open last line not included, in row order,
    // each with the extra pieces of those before it (LongLine::line is a row).
    virtual const std::vector<LongLine>& LongLines() const = 0;
    // Changes whenever any of the above may have changed.
    virtual quint64 Revision() const = 0;

    // The document whose lines the rows show: LineByteStart and LineByteEnd are its bytes (an
    // empty document for a selection over none, and unless a source says otherwise). O(1).
    virtual const std::shared_ptr<const TextDocument>& Document() const;
    // Rows that hold text: LineCount less the empty line after a last line break, for the whole
    // document (TextDocument::TextLineCount); every row for a selection. O(1).
    virtual LineNumber TextLineCount() const { return LineCount(); }
    // Pieces (TextPieces.h) beyond one a row of the rows in LongLines. O(1).
    virtual qint64 ExtraPieces() const;
    // offset clamped to [0, TextLength()], and moved to the end of its row when it falls inside
    // a line break. O(log rows).
    virtual CharOffset NormalizeOffset(CharOffset offset) const;
    // Which line each row shows, for another thread: a copy on which only LineCount and FileLine
    // may be called, from any one thread; null when row n is line n (the whole document). Made
    // on the source's thread; costs a copy of what the rows hold (about 1.4 bytes a row).
    virtual std::shared_ptr<const LineSource> RowsCopy() const { return nullptr; }

    // What a row answers by the document line it shows (TextDocument's methods of the same
    // names, for line FileLine(row)).
    bool HidesEscapes() const;
    // Whether row shows the document's last line, the open one more bytes may extend.
    bool IsOpenRow(LineNumber row) const;
    // Where the scan of row's bytes stopped: its end, or for the open row where the last scan
    // stopped (its unscanned tail is one placeholder character, never a piece start).
    ByteOffset ScannedEnd(LineNumber row) const;
    const UnitCheckpoint* CheckpointBeforeUnit(LineNumber row, CharOffset unit) const;
    QString DecodeBytes(ByteOffset from, ByteOffset to, qint64 units = -1) const;
    AnsiLine DecodeStyled(ByteOffset from, ByteOffset to, const AnsiStyle& start, QString* raw) const;
    ByteOffset AdvanceUnits(ByteOffset from, ByteOffset to, qint64 wanted, qint64* passed,
                            AnsiGrammar* grammar = nullptr) const;
    // The text between two offsets (normalized first), the rows joined by lineBreak. Costs a pass
    // over the rows in between.
    virtual QString Text(CharOffset from, CharOffset to, QStringView lineBreak = u"\n") const;
};

// A whole document as a LineSource: row n is line n. Holds the document.
class DocumentLines final : public LineSource {
public:
    explicit DocumentLines(std::shared_ptr<const TextDocument> document);
    // Over document without holding it (kept alive by the caller), for a call that needs a
    // LineSource of a document at hand.
    static DocumentLines Of(const TextDocument& document);

    const std::shared_ptr<const TextDocument>& Document() const override { return document_; }
    LineNumber TextLineCount() const override;
    qint64 ExtraPieces() const override;
    CharOffset NormalizeOffset(CharOffset offset) const override;
    QString Text(CharOffset from, CharOffset to, QStringView lineBreak = u"\n") const override;

    LineNumber LineCount() const override;
    LineNumber FileLine(LineNumber row) const override { return row; }
    ByteOffset LineByteStart(LineNumber row) const override;
    ByteOffset LineByteEnd(LineNumber row) const override;
    CharOffset LineUnits(LineNumber row) const override;
    CharOffset LineCharStart(LineNumber row) const override;
    CharOffset TextLength() const override;
    LineNumber LineOfOffset(CharOffset offset) const override;
    QString LineText(LineNumber row) const override;
    QString LineSlice(LineNumber row, CharOffset left, CharOffset right) const override;
    CharOffset MaxLineUnits() const override;
    const std::vector<LongLine>& LongLines() const override;
    quint64 Revision() const override;

private:
    std::shared_ptr<const TextDocument> document_;
};

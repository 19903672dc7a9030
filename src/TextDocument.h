#pragma once

#include "DocumentLimit.h"
#include "LineScanner.h"
#include "TextCodec.h"

#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// What a scan of bytes appended to a document found, waiting to be made visible by
// TextDocument::CommitGrowth on the thread that reads the document.
struct DocumentGrowth {
    qint64 byteSize = 0;
    ScanState state;
    std::optional<qint64> openLineStartMove;
    std::vector<LongLine> longLines;
};

// A loaded text: the file's bytes kept once, in the file's own encoding, and an index of its lines
// built in one pass. Character offsets count UTF-16 code units (what a Qt text position counts)
// with every line break, whether CR, LF or CR LF in the file, counted as two (CR LF): the unit of
// the window's caret offsets. The text is only ever decoded piece by piece, for what is shown or
// copied.
//
// Threading: the reading side (every const method) belongs to one thread, normally the GUI
// thread. A DocumentBuilder on another thread may append bytes and index entries past the end that
// readers see, and CommitGrowth, called by the reading thread, makes them visible. Storage never
// moves, so growth costs nothing in proportion to what is already held.
class TextDocument {
public:
    // A document holding bytes, decoded by the rules of DocumentEncoding. Throws KelmoraError
    // ("文字列の大きさがメモの制限を越えました") when they pass limit bytes or its line limit.
    // Costs one pass over the bytes.
    static std::shared_ptr<TextDocument> FromBytes(QByteArrayView bytes, qint64 limit = DocumentLimit());

    // An empty document (no bytes, one empty line).
    static std::shared_ptr<TextDocument> Empty();

    ~TextDocument();
    TextDocument(const TextDocument&) = delete;
    TextDocument& operator=(const TextDocument&) = delete;

    // How the bytes are read as text.
    DocumentEncoding Encoding() const { return encoding_; }
    // The limit it was built under.
    qint64 Limit() const { return limit_; }

    // The file's bytes as loaded, BOM included.
    const char* Bytes() const { return bytes_.Data(); }
    qint64 ByteSize() const { return byteSize_; }

    // Length of the text in characters, line breaks counted as two. O(1).
    qint64 TextLength() const;
    // Lines of the index: every line break ends one, and the last line (possibly empty) follows the
    // last break. Never less than 1. O(1).
    qint64 LineCount() const { return state_.lineCount; }
    // The number of the text's lines, less one when the last line is empty: 0 for no text, 2 for
    // "a\r\nb\r\n" and for "a\r\nb". O(1).
    qint64 TextLineCount() const;

    // Character offset where line starts. O(1).
    qint64 LineCharStart(qint64 line) const { return Line(line).charStart; }
    // Characters of line, its line break not included. O(1).
    qint64 LineUnits(qint64 line) const;
    // Byte range of line's text, its line break not included. O(1).
    qint64 LineByteStart(qint64 line) const { return Line(line).byteStart; }
    qint64 LineByteEnd(qint64 line) const;
    // Whether line's bytes reach the end of the document (only the last line does).
    bool IsLastLine(qint64 line) const { return line == state_.lineCount - 1; }

    // The line holding character offset (clamped to the text); an offset inside a line break
    // belongs to the line the break ends. O(log lines).
    qint64 LineOfOffset(qint64 offset) const;
    // offset clamped to [0, TextLength()], and moved to the end of its line when it falls inside a
    // line break (between CR and LF). O(log lines).
    qint64 NormalizeOffset(qint64 offset) const;

    // The text of bytes [from, to) of one line (from and to at character boundaries, no line break
    // inside), NUL shown as U+2400. Costs a pass over the bytes.
    QString DecodeBytes(qint64 from, qint64 to) const;
    // Walks whole characters of one line from byte from (a character boundary) towards byte to,
    // until at least wanted UTF-16 code units are passed; see the free AdvanceUnits. Returns the
    // byte where it stopped and the units passed in *passed. Costs a pass over the bytes walked.
    qint64 AdvanceUnits(qint64 from, qint64 to, qint64 wanted, qint64* passed) const;
    // The text of line without its line break. Costs a pass over the line.
    QString LineText(qint64 line) const;
    // The text between two character offsets (normalized first), every line break given as
    // lineBreak. Costs a pass over the bytes in between.
    QString Text(qint64 from, qint64 to, QStringView lineBreak = u"\n") const;

    // The longest line in characters (an upper bound after some reloads). O(1).
    qint64 MaxLineUnits() const;
    // Lines longer than TextPieceUnits, the last (open) line not included, in line order.
    const std::vector<LongLine>& LongLines() const { return longLines_; }

    // Counts every CommitGrowth, so a view can tell that the document it shows has grown.
    quint64 Revision() const { return revision_; }
    // Where the last scan stopped (tests and builders).
    const ScanState& State() const { return state_; }

    // Makes a growth found by a DocumentBuilder visible. Reading thread only; O(new long lines).
    void CommitGrowth(const DocumentGrowth& growth);

private:
    friend class DocumentBuilder;
    explicit TextDocument(qint64 limit);
    const LineEntry& Line(qint64 line) const { return lines_[line]; }

    qint64 limit_;
    DocumentEncoding encoding_ = DocumentEncoding::Utf8;
    ReservedRegion bytes_;
    qint64 byteSize_ = 0;
    ReservedArray<LineEntry> lines_;
    ScanState state_;
    std::vector<LongLine> longLines_;
    quint64 revision_ = 0;
};

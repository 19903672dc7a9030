#pragma once

#include "ByteCache.h"
#include "ByteSource.h"
#include "DocumentLimit.h"
#include "Fingerprints.h"
#include "LineHashes.h"
#include "LineIndex.h"
#include "LineScanner.h"
#include "TextCodec.h"

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// Everything a reader of a document sees of it at one moment; a growth replaces it whole.
struct DocumentView {
    std::shared_ptr<const ByteSource> source;
    qint64 byteSize = 0;  // bytes loaded, BOM included
    ScanState state;
    IndexTail index;
    FingerprintTail fingerprints;
    qint64 hashedLines = 0;  // closed lines from the first whose hashes are stored
};

// A place in a long line whose count of code units is known, taken while the line was scanned,
// so that a column far into the line is found by a walk from the nearest one, not from the line's
// start.
struct UnitCheckpoint {
    qint64 byte = 0;      // a character boundary
    qint64 units = 0;     // UTF-16 code units of its line before byte
    uint8_t shift = 0;    // ISO-2022-JP: the set designated at byte (TextGrammar::Iso2022Set)
    AnsiGrammar grammar;  // where the sequences stand at byte, when they are hidden
};

// What a scan of bytes appended to a document found, waiting to be made visible by
// TextDocument::CommitGrowth on the thread that reads the document.
struct DocumentGrowth {
    DocumentView view;
    std::vector<LongLine> longLines;
    std::vector<UnitCheckpoint> checkpoints;
};

// A loaded text. The file is the storage: the document keeps a compact index of its lines, the
// character counts behind caret offsets, and a fingerprint of each 64 KiB block, and reads the
// bytes of what is shown or copied from the file itself through a small cache, checked against
// the fingerprints. Character offsets count UTF-16 code units (what a Qt text position counts)
// with every line break, whether CR, LF or CR LF in the file, counted as two (CR LF): the unit of
// the window's caret offsets.
//
// When bytes read back no longer match their fingerprints (the file changed under the document),
// nothing of them is shown: their text reads as blanks of the same length, and the stale handler
// is called once, so the owner can check the file at once.
//
// Threading: the reading side (every const method but those marked for any thread) belongs to
// one thread, normally the GUI thread. A DocumentBuilder on another thread may add index entries past what readers see, and
// CommitGrowth, called by the reading thread, makes them visible. Storage never moves, so growth
// costs nothing in proportion to what is already held.
class TextDocument {
public:
    // Closed lines past these many have no stored hash (LineHash), whatever the budget.
    static constexpr qint64 kHashedLinesCap = qint64(1) << 19;

    // A document of bytes held in memory, decoded by the rules of DocumentEncoding (tests and
    // fuzzing). Throws KelmoraError ("文字列の大きさがメモの制限を越えました") when its index passes
    // limit bytes. Costs one pass over the bytes.
    // encoding, when given, is used whatever the bytes (as DocumentBuilder::Restart forces it).
    // hideEscapes as DocumentBuilder::HideEscapes.
    static std::shared_ptr<TextDocument> FromBytes(QByteArrayView bytes, qint64 limit = DocumentLimit(),
                                                   std::optional<DocumentEncoding> encoding = std::nullopt,
                                                   bool hideEscapes = false);

    // An empty document (no bytes, one empty line).
    static std::shared_ptr<TextDocument> Empty();

    // The address space a document of limit bytes of index reserves when it is made, in bytes:
    // its index, fingerprints and line hashes, which never move once reserved. O(1).
    static qint64 ReservedBytes(qint64 limit);

    ~TextDocument();
    TextDocument(const TextDocument&) = delete;
    TextDocument& operator=(const TextDocument&) = delete;

    // How the bytes are read as text.
    DocumentEncoding Encoding() const { return encoding_; }
    // Whether the escape sequences programs write into logs (AnsiEscapes.h) are hidden: then
    // every text this gives is the shown text, and every count and offset of characters counts
    // it alone, sequences being zero-width; EscapeStyles gives their colours. Fixed when the
    // document is built, as the encoding is. Never for ISO-2022-JP, whose own escapes designate
    // its character sets.
    bool HidesEscapes() const { return view_.state.ansi != kAnsiAsText; }
    // The index budget it was built under.
    qint64 Limit() const { return limit_; }
    // Bytes of the file loaded, BOM included.
    qint64 ByteSize() const { return view_.byteSize; }

    // Length of the text in characters, line breaks counted as two. O(1).
    qint64 TextLength() const;
    // Lines: every line break ends one, and the last line (possibly empty) follows the last
    // break. Never less than 1. O(1).
    qint64 LineCount() const { return view_.state.lineCount; }
    // The number of the text's lines, less one when the last line is empty: 0 for no text, 2 for
    // "a\r\nb\r\n" and for "a\r\nb". O(1).
    qint64 TextLineCount() const;

    // Character offset where line starts. O(lines per index block).
    qint64 LineCharStart(qint64 line) const;
    // Characters of line, its line break not included. O(lines per index block).
    qint64 LineUnits(qint64 line) const;
    // Byte range of line's text, its line break not included. O(lines per index block).
    qint64 LineByteStart(qint64 line) const;
    qint64 LineByteEnd(qint64 line) const;
    // Whether line is the last one (the only one that more bytes may extend).
    bool IsLastLine(qint64 line) const { return line == view_.state.lineCount - 1; }

    // The line holding character offset (clamped to the text); an offset inside a line break
    // belongs to the line the break ends. O(log lines).
    qint64 LineOfOffset(qint64 offset) const;
    // The line holding byte (a line's break belongs to it). O(log lines).
    qint64 LineOfByte(qint64 byte) const;
    // offset clamped to [0, TextLength()], and moved to the end of its line when it falls inside a
    // line break (between CR and LF). O(log lines).
    qint64 NormalizeOffset(qint64 offset) const;

    // The text of bytes [from, to) of one line (from and to at character boundaries, no line break
    // inside), NUL shown as U+2400, its escape sequences hidden with HidesEscapes (from then
    // a line's start or just after a shown character). units, when known, is its length, given as blanks when the
    // bytes no longer match. Costs a read through the cache and a pass over the bytes.
    QString DecodeBytes(qint64 from, qint64 to, qint64 units = -1) const;
    // ISO-2022-JP: the escape sequence in force at byte of its line (empty for ASCII, and for
    // every other encoding). Costs a backward read to the line's last escape before byte.
    QByteArray DesignationAt(qint64 byte) const;
    // Walks whole characters of one line from byte from (a character boundary) towards byte to,
    // until at least wanted UTF-16 code units are passed; see the free AdvanceUnits. Returns the
    // byte where it stopped and the units passed in *passed. Costs a pass over the bytes walked.
    // With HidesEscapes, hidden characters are walked over without counting; grammar, when
    // given, is where the sequences stand at from and is left where they stand at the stop
    // (from must otherwise be a line's start or follow a shown character).
    qint64 AdvanceUnits(qint64 from, qint64 to, qint64 wanted, qint64* passed, AnsiGrammar* grammar = nullptr) const;
    // A line is given a checkpoint (UnitCheckpoint) at the end of each scan of its bytes that
    // lies at least this far past its start or its last checkpoint: a file is fed a megabyte at a
    // time, so a line of many gigabytes costs 24 bytes a megabyte, and a line under this length
    // nothing.
    static constexpr qint64 kCheckpointBytes = qint64(512) << 10;
    // The first character boundary of line at or after unit units from its start (clamped to the
    // line), with the units before it in *at. Walks from the nearest checkpoint before it, so it
    // costs a read of a megabyte or two at most, whatever the line's length.
    qint64 ByteOfUnit(qint64 line, qint64 unit, qint64* at) const;
    // The last checkpoint of line before unit units from its start, or null: a walk from it for
    // the units between passes at least one character, and so stops where a walk from the line's
    // start would (past an ISO-2022-JP escape or not). O(log checkpoints).
    const UnitCheckpoint* CheckpointBeforeUnit(qint64 line, qint64 unit) const {
        return CheckpointBefore(line, std::numeric_limits<qint64>::max(), unit - 1);
    }
    // Bytes [from, to) of one line read for their escape sequences (see DecodeBytes), the style
    // start in force at from: the raw text in *raw, its shown text, runs and gaps in the result.
    // Without HidesEscapes, the raw text as plain. Costs a decode and a parse.
    AnsiLine DecodeStyled(qint64 from, qint64 to, const AnsiStyle& start, QString* raw) const;
    // The text of line without its line break. Costs a pass over the line.
    QString LineText(qint64 line) const;
    // Units [left, right) of line's text (clamped to it). Of a line over kSlicedLineUnits only
    // those units are decoded, after a walk to them that decodes nothing, so a word copied from a
    // line of a gigabyte costs no gigabyte of text.
    QString LineSlice(qint64 line, qint64 left, qint64 right) const;
    static constexpr qint64 kSlicedLineUnits = qint64(1) << 16;
    // The text between two character offsets (normalized first), every line break given as
    // lineBreak. Costs a pass over the bytes in between.
    QString Text(qint64 from, qint64 to, QStringView lineBreak = u"\n") const;

    // The hash of line's text (LineHashOf), for comparing lines across reloads: stored for a
    // closed line, computed from the bytes for the open last line. nullopt when it is not known:
    // past the lines the hash store has room for, an open line over a megabyte, or bytes that no
    // longer match the file. O(1) for a closed line, a read of the line for the last one.
    // Any thread, while the document does not grow: the open line is read from the file past
    // the cache and marks nothing stale, since the loader compares a rewrite with the document
    // the window goes on painting from.
    std::optional<quint32> LineHash(qint64 line) const;
    // Closed lines whose hashes are stored, from the first, and those hashes.
    qint64 HashedLines() const { return view_.hashedLines; }
    std::span<const quint32> StoredLineHashes() const { return lineHashes_.First(view_.hashedLines); }
    // The fingerprint of fingerprint block block as loaded (the last one possibly partial), or
    // nullopt past the loaded bytes. O(1).
    std::optional<quint64> BlockFingerprint(qint64 block) const {
        return fingerprints_.Stored(view_.fingerprints, block);
    }
    // The fingerprint (Fingerprint) of bytes [from, to) of the file as loaded, to compare with
    // another document's block; nullopt when they cannot be read as loaded. A read of the bytes.
    std::optional<quint64> RangeFingerprint(qint64 from, qint64 to) const;

    // The longest line in characters (an upper bound after some reloads). O(1).
    qint64 MaxLineUnits() const;
    // Lines longer than TextPieceUnits, the last (open) line not included, in line order.
    const std::vector<LongLine>& LongLines() const { return longLines_; }
    // Every checkpoint taken, the open line's included, in byte order.
    const std::vector<UnitCheckpoint>& Checkpoints() const { return checkpoints_; }

    // Counts every CommitGrowth, so a view can tell that the document it shows has grown.
    quint64 Revision() const { return revision_; }
    // Where the last scan stopped (tests and builders).
    const ScanState& State() const { return view_.state; }
    // What readers see now (builders).
    const DocumentView& View() const { return view_; }

    // Whether size bytes read at fingerprint block block hold what was loaded there. Any thread.
    bool LoadedBlockMatches(qint64 block, const char* data, qint64 size) const {
        return fingerprints_.Matches(view_.fingerprints, block, data, size);
    }

    // Called (once until the next growth) when bytes read back no longer match the file.
    void SetStaleHandler(std::function<void()> handler) { staleHandler_ = std::move(handler); }
    // Whether that has happened since the last growth.
    bool IsStale() const { return stale_; }

    // Makes a growth found by a DocumentBuilder visible. Reading thread only; O(new long lines).
    void CommitGrowth(const DocumentGrowth& growth);

    // A first screen (FirstScreen.h) holds only the bytes of its file from FileByteBase() on (its
    // byte offsets count from there), its lines counted from their start: their numbers in the
    // file are known only when it starts at the file's start. A whole document: base 0, known.
    bool IsFirstScreen() const { return firstScreen_; }
    qint64 FileByteBase() const { return byteBase_; }
    bool LineNumbersKnown() const { return !firstScreen_ || byteBase_ == 0; }
    // Makes this document a first screen of its file's bytes from byteBase on (ReadFirstScreen).
    void SetFirstScreen(qint64 byteBase) {
        firstScreen_ = true;
        byteBase_ = byteBase;
    }

private:
    friend class DocumentBuilder;
    friend class DocumentSnapshot;
    explicit TextDocument(qint64 limit);
    // Bytes [from, to) of the file as loaded, or false when they no longer match.
    bool ReadBytes(qint64 from, qint64 to, QByteArray* into) const;
    // The same read from the file itself, checked against the fingerprints, touching neither the
    // cache nor the stale state: safe on a thread that is not the document's.
    bool ReadLoaded(qint64 from, qint64 to, QByteArray* into) const;
    // The last checkpoint of line at or before both byte and units, or null. O(log checkpoints).
    const UnitCheckpoint* CheckpointBefore(qint64 line, qint64 byte, qint64 units) const;
    void MarkStale() const;
    int Width() const;

    qint64 limit_;
    DocumentEncoding encoding_ = DocumentEncoding::Utf8;
    LineIndex index_;
    Fingerprints fingerprints_;
    LineHashes lineHashes_;
    DocumentView view_;
    std::vector<LongLine> longLines_;
    std::vector<UnitCheckpoint> checkpoints_;
    bool hidesEscapes_ = false;  // asked of the builder; the scan state tells what it did
    quint64 revision_ = 0;
    mutable ByteCache cache_;
    mutable bool stale_ = false;
    std::function<void()> staleHandler_;
    bool firstScreen_ = false;
    qint64 byteBase_ = 0;
};

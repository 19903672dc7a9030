#pragma once

#include "EncodingDetection.h"
#include "TextDocument.h"

#include <array>
#include <memory>
#include <optional>

// Indexes a file's bytes as they arrive, in file order, on any one thread: either a new document,
// or an existing one continued past its end (the readers of that document keep seeing the old
// end until its owner commits the growth). The bytes pass through; none are kept.
class DocumentBuilder {
public:
    enum class Status {
        Ok,
        TooLarge,  // the index passes the document's budget
        NotUtf8,   // the bytes are not valid UTF-8 after all: the encoding decision changes, so
                   // the document must be built anew (Restart, then the bytes again from 0)
    };

    // Bytes that Feed may write just before the data it is given.
    static constexpr qint64 kHeadRoom = 16;

    // Starts a new, empty document within limit, reading from source later.
    DocumentBuilder(qint64 limit, std::shared_ptr<const ByteSource> source);
    // Continues base after its last byte, reading from source (the same file, or one whose
    // loaded part matches). lastBlock holds base's bytes from the start of its last fingerprint
    // block to its end, already checked against it. Only for CanContinue(base) documents.
    DocumentBuilder(std::shared_ptr<TextDocument> base, std::shared_ptr<const ByteSource> source,
                    QByteArrayView lastBlock);

    // A new document that takes base's first lines lines as they are and goes on from the start
    // of the next one, reading from source (whose bytes up to there match base's). Costs a copy
    // of those lines' index entries and a read of at most one fingerprint block.
    DocumentBuilder(const TextDocument& base, qint64 lines, std::shared_ptr<const ByteSource> source);

    // Whether bytes appended to document could only extend it: the encoding decision can no longer
    // change because of what follows (a BOM needs the first three bytes).
    static bool CanContinue(const TextDocument& document);

    // Indexes the next count bytes of the file (those at Size()). kHeadRoom bytes before data
    // must be writable. O(count). scanned, when given, is what ScanChunk (or ScanUtf8Chunk) found
    // in these bytes; it is taken over when it was scanned in the document's encoding
    // (ChunkEncoding) and, for UTF-8 that may hold invalid bytes, when the scan found the chunk
    // valid; the document is the same either way.
    Status Feed(char* data, qint64 count, const ChunkScan* scanned = nullptr);
    // Whether a chunk scanned on its own can be fed from now on.
    bool ScansUtf8Chunks() const {
        return decided_ &&
               (document_->encoding_ == DocumentEncoding::Utf8 || document_->encoding_ == DocumentEncoding::Utf8Bom);
    }
    // The encoding chunks scanned on their own are taken in from now on, or nullopt (before the
    // encoding is decided, or ISO-2022-JP).
    std::optional<DocumentEncoding> ChunkEncoding() const {
        if (!decided_ || document_->encoding_ == DocumentEncoding::Iso2022Jp) return std::nullopt;
        return document_->encoding_;
    }
    // Whether the lines fed next still get their hashes stored: once not, never again.
    bool HashesLines() const { return hasher_->Takes(state_.lineCount - 1); }
    // The fingerprints of what is fed are taken by the caller, through Fingerprinter(), in file
    // order and before each Feed: lets a reading thread hash while this one scans.
    void FingerprintsByCaller(bool byCaller) { printsByCaller_ = byCaller; }
    FingerprintWriter& Fingerprinter() { return *prints_; }
    // Feeds bytes [from, to) of source through a buffer of its own (from must be Size()).
    Status FeedFrom(const ByteSource& source, qint64 from, qint64 to);
    // A new document only: forgets everything fed and starts over in encoding. Before anything
    // is fed, it forces the encoding instead of detecting it (Utf8 then reads invalid bytes as
    // U+FFFD, one for each maximal subpart, as after a BOM).
    void Restart(DocumentEncoding encoding);
    // A new document only, before anything is fed (or right after Restart): escape sequences are
    // hidden from the text and from every count of its characters (TextDocument::HidesEscapes).
    void HideEscapes(bool hide) { document_->hidesEscapes_ = hide; }
    // After NotUtf8: the encoding the file's bytes are in, detected from bounded samples of the
    // source: Utf8Bom (UTF-8 with stray bytes) when the file's start and the bytes around the
    // first invalid sequence, together, are mostly UTF-8 (MostlyUtf8), else what the start and the
    // bytes where UTF-8 failed say. Costs a read of the window that failed (a feed's bytes, at
    // most a few MiB) and of at most four samples of kDetectionSample, whatever the file's size.
    DocumentEncoding DetectedEncoding() const;

    // Bytes fed so far, the old ones included when continuing.
    qint64 Size() const { return fed_; }

    // A new document: completes the encoding decision for texts shorter than a BOM and returns
    // it. Status TooLarge when that last scan passes the budget.
    std::shared_ptr<TextDocument> Finish(Status* status);
    // A continued document: what CommitGrowth needs to show the new bytes.
    DocumentGrowth TakeGrowth();

    // Continues base by bytes [base->ByteSize(), to) of source, as a reload does, once base's last
    // loaded block is found unchanged in source (TooLarge when it is not: tests and fuzzing only
    // ask for true growth). *growth is set on Ok; nothing is committed.
    static Status GrowFrom(const std::shared_ptr<TextDocument>& base, std::shared_ptr<const ByteSource> source,
                           qint64 to, DocumentGrowth* growth);

private:
    // The encoding from the first bytes (or the one forced), then the same as Decide.
    void DecideFrom(const char* window, qint64 size);
    void Decide(DocumentEncoding encoding, const char* window, qint64 size);
    void Decide(DocumentEncoding encoding, qint64 bomLength);
    // After NotUtf8: where the first invalid sequence of the window that failed begins.
    qint64 FirstInvalidByte() const;
    // What source's bytes [from, to) say for UTF-8.
    Utf8Evidence EvidenceIn(qint64 from, qint64 to) const;
    // After NotUtf8: the legacy encoding the file's start and the bytes where UTF-8 failed tell.
    DocumentEncoding LegacyEncoding() const;
    // A continued document: feeds the open line's bytes so far to its hash.
    void ContinueOpenLineHash(QByteArrayView lastBlock);
    Status Scan(char* window, qint64 windowStart, qint64 windowEnd, const ChunkScan* scanned = nullptr);
    // Gives the open line a checkpoint where the scan stopped, when that is far enough into it.
    void TakeCheckpoint();

    std::shared_ptr<TextDocument> document_;
    std::shared_ptr<const ByteSource> source_;
    bool decided_ = false;
    std::optional<DocumentEncoding> forced_;
    qint64 fed_ = 0;
    // The window where strict UTF-8 failed.
    qint64 notUtf8At_ = 0;
    qint64 notUtf8End_ = 0;
    ScanState state_;
    IndexTail tail_;
    LineSink sink_;
    // Checkpoints taken (or kept from the base) since this builder started, and the byte of the
    // document's last one.
    std::vector<UnitCheckpoint> checkpoints_;
    qint64 lastCheckpoint_ = 0;
    std::optional<FingerprintWriter> prints_;
    std::optional<LineHasher> hasher_;
    bool printsByCaller_ = false;
    // Bytes fed but not scanned yet: an unfinished character, or the first bytes before the BOM
    // decision.
    std::array<char, kHeadRoom> carry_{};
    qint64 carried_ = 0;
};

#pragma once

#include "TextDocument.h"

#include <memory>

// Fills a document with bytes and indexes them as they arrive, on any one thread: either a new
// document, or an existing one continued past its end (the readers of that document keep seeing
// the old end until its owner commits the growth).
class DocumentBuilder {
public:
    enum class Status {
        Ok,
        TooLarge,  // the bytes or lines pass the document's limit
        NotUtf8,   // continuing a UTF-8 document: the new bytes are not valid UTF-8, so the
                   // encoding decision changes and the document must be built anew
    };

    // Starts a new, empty document within limit.
    explicit DocumentBuilder(qint64 limit);
    // Continues base after its last byte. Only for CanContinue(base) documents.
    explicit DocumentBuilder(std::shared_ptr<TextDocument> base);

    // Whether bytes appended to document could only extend it: the encoding decision can no longer
    // change because of what follows (a BOM needs the first three bytes).
    static bool CanContinue(const TextDocument& document);

    // Room for up to wanted more bytes after those added so far; *granted says how many fit
    // (0 when the limit is reached: one more byte makes the document too large).
    char* Space(qint64 wanted, qint64* granted) { return SpaceAt(size_, wanted, granted); }
    // The same for bytes that start at offset (>= Size()): lets one thread read ahead while
    // another indexes. Only one thread may call it.
    char* SpaceAt(qint64 offset, qint64 wanted, qint64* granted);
    // count bytes were written at Space(): index them. O(count).
    Status Wrote(qint64 count);
    // Space + copy + Wrote.
    Status Append(const char* data, qint64 count);

    // Bytes held so far, the old ones included when continuing.
    qint64 Size() const { return size_; }
    const char* Data() const { return document_->bytes_.Data(); }

    // A new document: completes the encoding decision for texts shorter than a BOM and returns
    // it. Status TooLarge when that last scan passes the limit.
    std::shared_ptr<TextDocument> Finish(Status* status);
    // A continued document: what CommitGrowth needs to show the new bytes.
    DocumentGrowth TakeGrowth();

private:
    Status Scan();
    void Restart(DocumentEncoding encoding);

    std::shared_ptr<TextDocument> document_;
    bool continuing_ = false;
    bool decided_ = false;
    qint64 size_ = 0;
    ScanState state_;
    LineSink sink_;
};

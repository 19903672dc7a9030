#pragma once

#include "TextDocument.h"

#include <memory>
#include <vector>

// A document as it was at one moment, for reading on another thread while the document's own
// thread goes on showing it and committing growth: the lines and bytes it held then stay readable
// for as long as the snapshot lives. Made on the document's reading thread; then any one thread
// may use it.
class DocumentSnapshot {
public:
    // What document holds now. Costs a copy of its small view record.
    explicit DocumentSnapshot(std::shared_ptr<const TextDocument> document);

    const std::shared_ptr<const TextDocument>& Document() const { return document_; }
    DocumentEncoding Encoding() const { return document_->Encoding(); }
    // Whether escape sequences are hidden (TextDocument::HidesEscapes).
    bool HidesEscapes() const { return view_.state.ansi != kAnsiAsText; }
    // Bytes loaded, BOM included.
    qint64 ByteSize() const { return view_.byteSize; }
    // Lines, the last (open) one included; as TextDocument counts them.
    qint64 LineCount() const { return view_.state.lineCount; }
    // As the TextDocument methods of the same names, for the lines of the snapshot.
    qint64 LineByteStart(qint64 line) const;
    qint64 LineByteEnd(qint64 line) const;
    qint64 LineCharStart(qint64 line) const;
    qint64 LineUnits(qint64 line) const;
    qint64 LineOfByte(qint64 byte) const;
    qint64 LineOfOffset(qint64 offset) const;
    // Where the line after line starts (ByteSize() after the last line): line's bytes with its
    // break.
    qint64 NextLineStart(qint64 line) const;

    // Bytes [from, to) as they were loaded, checked against their fingerprints: *data points at
    // them inside *buffer, which is reused from call to call. False when they cannot be read or
    // no longer match (the file changed under the snapshot). Costs a read and a hash of the
    // fingerprint blocks they touch.
    bool Read(qint64 from, qint64 to, std::vector<char>* buffer, const char** data) const;

private:
    std::shared_ptr<const TextDocument> document_;
    DocumentView view_;
};

/*
 * Builds a TextDocument's bytes and line index as bytes arrive, or continues an existing document
 * by scanning only what is added. Bytes are written into the document's buffer through SpaceAt.
 * Wrote then counts them and, once three bytes are there, picks the encoding from a BOM, UTF-8
 * otherwise. Scan runs ScanLines with state_ carrying the scan's position and writes lines through
 * sink_. Finish hands size, state and long lines to the document; TakeGrowth packs them into a
 * DocumentGrowth instead.
 */
#include "DocumentBuilder.h"

#include <cstring>

DocumentBuilder::DocumentBuilder(qint64 limit) : document_(new TextDocument(limit)) {
    sink_.lines = &document_->lines_;
    sink_.firstWritable = 0;
    sink_.maxLines = DocumentLineLimit(limit);
}

// A continued document keeps its encoding, and only lines from state_.lineCount on may be written,
// so lines already indexed are left alone.
DocumentBuilder::DocumentBuilder(std::shared_ptr<TextDocument> base)
    : document_(std::move(base)), continuing_(true), decided_(true) {
    size_ = document_->byteSize_;
    state_ = document_->state_;
    sink_.lines = &document_->lines_;
    sink_.firstWritable = state_.lineCount;
    sink_.maxLines = DocumentLineLimit(document_->limit_);
}

bool DocumentBuilder::CanContinue(const TextDocument& document) {
    // Three bytes are what Wrote waits for before it picks the encoding from a BOM.
    return document.ByteSize() >= 3;
}

char* DocumentBuilder::SpaceAt(qint64 offset, qint64 wanted, qint64* granted) {
    // One byte past the limit is allowed, so that Wrote sees size_ above limit and reports
    // TooLarge: limit 10, offset 8, wanted 5 grants 3, and the size 11 is refused.
    const qint64 room = document_->limit_ + 1 - offset;
    *granted = qMax<qint64>(0, qMin(wanted, room));
    if (*granted == 0 || !document_->bytes_.Commit(offset + *granted)) {
        *granted = 0;
        return nullptr;
    }
    return document_->bytes_.Data() + offset;
}

DocumentBuilder::Status DocumentBuilder::Wrote(qint64 count) {
    size_ += count;
    if (size_ > document_->limit_) return Status::TooLarge;
    if (!decided_) {
        // Until the encoding is decided, bytes only pile up; the first scan then covers all of
        // them.
        if (size_ < 3) return Status::Ok;
        Restart(EncodingFromBom(Data(), size_).value_or(DocumentEncoding::Utf8));
    }
    return Scan();
}

DocumentBuilder::Status DocumentBuilder::Append(const char* data, qint64 count) {
    // The space granted may be less than asked, so the copy goes on until every byte is written.
    while (count > 0) {
        qint64 granted = 0;
        char* space = Space(count, &granted);
        if (space == nullptr) return Status::TooLarge;
        std::memcpy(space, data, size_t(granted));
        const Status status = Wrote(granted);
        if (status != Status::Ok) return status;
        data += granted;
        count -= granted;
    }
    return Status::Ok;
}

void DocumentBuilder::Restart(DocumentEncoding encoding) {
    decided_ = true;
    document_->encoding_ = encoding;
    state_ = ScanState{};
    state_.position = state_.openLineStart = BomLength(encoding);
    document_->lines_[0] = {state_.position, 0};
    sink_.longLines.clear();
    sink_.openLineStartMove.reset();
}

DocumentBuilder::Status DocumentBuilder::Scan() {
    const ScanOutcome outcome = ScanLines(document_->encoding_, Data(), size_, state_, sink_);
    if (outcome == ScanOutcome::TooManyLines) return Status::TooLarge;
    if (outcome == ScanOutcome::NotUtf8) {
        // A continued document reports NotUtf8 instead; a fresh one is rescanned from its start as
        // CP932, where any outcome but Done counts as TooLarge.
        if (continuing_) return Status::NotUtf8;
        Restart(DocumentEncoding::Cp932);
        return ScanLines(DocumentEncoding::Cp932, Data(), size_, state_, sink_) == ScanOutcome::Done ? Status::Ok
                                                                                                     : Status::TooLarge;
    }
    return Status::Ok;
}

std::shared_ptr<TextDocument> DocumentBuilder::Finish(Status* status) {
    *status = Status::Ok;
    // Fewer than three bytes arrived, so the encoding is decided here.
    if (!decided_) {
        Restart(EncodingFromBom(Data(), size_).value_or(DocumentEncoding::Utf8));
        *status = Scan();
    }
    TextDocument& d = *document_;
    d.byteSize_ = size_;
    d.state_ = state_;
    d.longLines_ = std::move(sink_.longLines);
    return std::move(document_);
}

// The document is not changed here; the long lines are moved out, so sink_ keeps none of them.
DocumentGrowth DocumentBuilder::TakeGrowth() {
    DocumentGrowth growth;
    growth.byteSize = size_;
    growth.state = state_;
    growth.openLineStartMove = sink_.openLineStartMove;
    growth.longLines = std::move(sink_.longLines);
    return growth;
}

/*
 * Answers line and byte queries for a document as its view stood when the snapshot was made, and
 * reads checked bytes of it. Every line but the last is looked up in the document's index through
 * the copied view's index. The last, open line is answered from the view's own state fields, so
 * growth committed later leaves a snapshot's answers unchanged.
 */
#include "DocumentSnapshot.h"

#include <algorithm>

DocumentSnapshot::DocumentSnapshot(std::shared_ptr<const TextDocument> document)
    : document_(std::move(document)), view_(document_->View()) {}

qint64 DocumentSnapshot::LineByteStart(qint64 line) const {
    // Lines at or past the open line are answered from the copied state, not the index.
    if (line >= view_.state.lineCount - 1) return view_.state.openLineStart;
    return document_->index_.ByteStart(view_.index, LineNumber(line)).get();
}

qint64 DocumentSnapshot::LineByteEnd(qint64 line) const {
    if (line >= view_.state.lineCount - 1) return view_.byteSize;
    return LineByteStart(line) + document_->index_.Record(view_.index, LineNumber(line)).contentBytes;
}

qint64 DocumentSnapshot::NextLineStart(qint64 line) const {
    if (line >= view_.state.lineCount - 1) return view_.byteSize;
    return LineByteStart(line + 1);
}

qint64 DocumentSnapshot::LineCharStart(qint64 line) const {
    if (line >= view_.state.lineCount - 1) return view_.state.openLineCharStart;
    return document_->index_.CharStart(view_.index, LineNumber(line)).get();
}

qint64 DocumentSnapshot::LineUnits(qint64 line) const {
    if (line < view_.state.lineCount - 1) return document_->index_.Record(view_.index, LineNumber(line)).units;
    // The open line counts one more unit while the state's position is short of byteSize.
    return view_.state.openLineUnits + (view_.state.position < view_.byteSize ? 1 : 0);
}

qint64 DocumentSnapshot::LineOfByte(qint64 byte) const {
    if (byte >= view_.state.openLineStart) return view_.state.lineCount - 1;
    // Negative bytes are looked up as byte zero.
    return document_->index_.LineOfByte(view_.index, ByteOffset(std::max<qint64>(0, byte))).get();
}

qint64 DocumentSnapshot::LineOfOffset(qint64 offset) const {
    if (offset >= view_.state.openLineCharStart) return view_.state.lineCount - 1;
    return document_->index_.LineOfChar(view_.index, CharOffset(std::max<qint64>(0, offset))).get();
}

bool DocumentSnapshot::Read(qint64 from, qint64 to, std::vector<char>* buffer, const char** data) const {
    *data = nullptr;
    if (from < 0 || to > view_.byteSize || to < from) return false;
    if (to == from) {
        *data = buffer->data();
        return true;
    }
    if (!view_.source) return false;
    // Whole fingerprint blocks, so each can be checked.
    const qint64 first = from / kFingerprintBlock;
    const qint64 start = first * kFingerprintBlock;
    const qint64 end = std::min(view_.byteSize, (to + kFingerprintBlock - 1) / kFingerprintBlock * kFingerprintBlock);
    // The buffer only grows, so reusing it avoids reallocating.
    if (qint64(buffer->size()) < end - start) buffer->resize(size_t(end - start));
    char* bytes = buffer->data();
    // ReadAt may return fewer bytes than asked, so reads repeat until the range is filled; a read
    // of zero or fewer bytes fails the call.
    for (qint64 at = start; at < end;) {
        const qint64 got = view_.source->ReadAt(at, bytes + (at - start), end - at);
        if (got <= 0) return false;
        at += got;
    }
    for (qint64 block = first; block * kFingerprintBlock < end; ++block) {
        const qint64 blockStart = block * kFingerprintBlock;
        const qint64 size = std::min(kFingerprintBlock, end - blockStart);
        // Against the fingerprints as the snapshot saw them: the document's own may move on.
        if (!document_->fingerprints_.Matches(view_.fingerprints, block, bytes + (blockStart - start), size))
            return false;
    }
    *data = bytes + (from - start);
    return true;
}

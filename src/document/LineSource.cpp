#include "LineSource.h"

#include "TextDocument.h"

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

/*
 * Holds a file's bytes and a line index (each entry a character start and a byte start) that
 * DocumentBuilder fills, and answers line and offset queries from them. Closed lines are measured
 * from the gap to the next index entry. The last, still-open line is measured from state_.
 * FromBytes runs a builder's Append then Finish and turns any failure into the too-large error.
 * CommitGrowth publishes a builder's later growth and bumps the revision.
 */
#include "TextDocument.h"

#include "DocumentBuilder.h"
#include "platform/Errors.h"
#include "platform/FileErrors.h"

#include <algorithm>

TextDocument::TextDocument(qint64 limit)
    : limit_(limit),
      // One page beyond the limit lets a reader find out that a file passes it.
      bytes_(limit + 4096),
      lines_(DocumentLineLimit(limit) + 1) {
    lines_.Reserve(1);
    lines_[0] = {0, 0};
}

TextDocument::~TextDocument() = default;

std::shared_ptr<TextDocument> TextDocument::FromBytes(QByteArrayView bytes, qint64 limit) {
    std::optional<DocumentBuilder> made;
    try {
        made.emplace(limit);
    } catch (const std::bad_alloc&) {
        throw KelmoraError(TooLargeErrorText());
    }
    DocumentBuilder& builder = *made;
    DocumentBuilder::Status status = builder.Append(bytes.data(), bytes.size());
    std::shared_ptr<TextDocument> document;
    // Finish runs only after a clean Append and can set status too, so the single check below
    // covers both calls.
    if (status == DocumentBuilder::Status::Ok) document = builder.Finish(&status);
    if (status != DocumentBuilder::Status::Ok) throw KelmoraError(TooLargeErrorText());
    return document;
}

std::shared_ptr<TextDocument> TextDocument::Empty() {
    return FromBytes({}, 4096);
}

qint64 TextDocument::TextLength() const {
    return state_.openLineCharStart + LineUnits(state_.lineCount - 1);
}

qint64 TextDocument::TextLineCount() const {
    const qint64 last = state_.lineCount - 1;
    return LineUnits(last) == 0 ? last : last + 1;
}

qint64 TextDocument::LineUnits(qint64 line) const {
    if (line < state_.lineCount - 1) return lines_[line + 1].charStart - lines_[line].charStart - 2;
    // An unfinished character at the end is shown as one placeholder.
    return state_.openLineUnits + (state_.position < byteSize_ ? 1 : 0);
}

qint64 TextDocument::LineByteEnd(qint64 line) const {
    if (line >= state_.lineCount - 1) return byteSize_;
    const qint64 next = lines_[line + 1].byteStart;
    const unsigned char* d = reinterpret_cast<const unsigned char*>(bytes_.Data());
    const bool wide = encoding_ == DocumentEncoding::Utf16LE || encoding_ == DocumentEncoding::Utf16BE;
    const int width = wide ? 2 : 1;
    // The break is CR, LF or CR LF; a CR right before the LF belongs to it.
    auto isCr = [&](qint64 q) {
        // A position before the line's start belongs to the previous line, so an empty line never
        // borrows its CR.
        if (q < lines_[line].byteStart) return false;
        if (!wide) return d[q] == '\r';
        const unsigned u = encoding_ == DocumentEncoding::Utf16LE ? (d[q] | d[q + 1] << 8) : (d[q] << 8 | d[q + 1]);
        return u == '\r';
    };
    const qint64 breakStart = next - width;
    // In UTF-8 "a\r\nb", next is 3 and the LF is at 2; the CR at 1 comes before it, so the line
    // ends at 1.
    if (!isCr(breakStart) && isCr(breakStart - width)) return breakStart - width;
    return breakStart;
}

qint64 TextDocument::LineOfOffset(qint64 offset) const {
    const LineEntry* begin = lines_.Data();
    const LineEntry* end = begin + state_.lineCount;
    const LineEntry* after = std::upper_bound(
        begin, end, offset, [](qint64 value, const LineEntry& entry) { return value < entry.charStart; });
    return after == begin ? 0 : (after - begin) - 1;
}

qint64 TextDocument::NormalizeOffset(qint64 offset) const {
    const qint64 clamped = std::clamp<qint64>(offset, 0, TextLength());
    const qint64 line = LineOfOffset(clamped);
    return std::min(clamped, LineCharStart(line) + LineUnits(line));
}

QString TextDocument::DecodeBytes(qint64 from, qint64 to) const {
    return DecodeText(encoding_, bytes_.Data() + from, to - from, to >= byteSize_);
}

qint64 TextDocument::AdvanceUnits(qint64 from, qint64 to, qint64 wanted, qint64* passed) const {
    return ::AdvanceUnits(encoding_, bytes_.Data(), from, to, wanted, to >= byteSize_, passed);
}

QString TextDocument::LineText(qint64 line) const {
    return DecodeBytes(LineByteStart(line), LineByteEnd(line));
}

QString TextDocument::Text(qint64 from, qint64 to, QStringView lineBreak) const {
    from = NormalizeOffset(from);
    to = NormalizeOffset(to);
    if (to <= from) return {};
    const qint64 first = LineOfOffset(from);
    const qint64 last = LineOfOffset(to);
    QString text;
    text.reserve(to - from);
    for (qint64 line = first; line <= last; ++line) {
        const qint64 start = LineCharStart(line);
        const QString lineText = LineText(line);
        // Only the first and last lines are cut; lines in between are taken whole.
        const qint64 left = line == first ? from - start : 0;
        const qint64 right = line == last ? to - start : lineText.size();
        text.append(QStringView(lineText).mid(left, right - left));
        if (line != last) text.append(lineBreak);
    }
    return text;
}

qint64 TextDocument::MaxLineUnits() const {
    // The open last line's current length is weighed against the recorded maximum.
    return std::max(state_.maxLineUnits, LineUnits(state_.lineCount - 1));
}

void TextDocument::CommitGrowth(const DocumentGrowth& growth) {
    // The open line's start is moved before state_ is replaced, because the index is addressed by
    // the old line count.
    if (growth.openLineStartMove) lines_[state_.lineCount - 1].byteStart = *growth.openLineStartMove;
    longLines_.insert(longLines_.end(), growth.longLines.begin(), growth.longLines.end());
    byteSize_ = growth.byteSize;
    state_ = growth.state;
    ++revision_;
}

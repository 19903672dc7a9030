#include "TextDocument.h"

#include "DocumentBuilder.h"
#include "Errors.h"
#include "Messages.h"
#include "TextGrammar.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace {

// A long line is walked through the cache this many bytes at a time.
constexpr qint64 kWalkWindow = qint64(256) << 10;
// A walk for a few units reads no more than they can take: a code unit takes at most four bytes
// in every encoding but ISO-2022-JP, whose escapes take bytes without units and are read on in
// the next window.
constexpr qint64 kMostBytesPerUnit = 4;
constexpr qint64 kSmallestWalkWindow = qint64(4) << 10;
constexpr qint64 kAnywhere = std::numeric_limits<qint64>::max();

// The escape sequence that designates set, as a decode that starts in ASCII needs it.
QByteArray DesignationOf(uint8_t set) {
    switch (set) {
    case TextGrammar::kRoman: return QByteArrayLiteral("\x1B(J");
    case TextGrammar::kKana: return QByteArrayLiteral("\x1B(I");
    case TextGrammar::kJis0208: return QByteArrayLiteral("\x1B$B");
    case TextGrammar::kJis0212: return QByteArrayLiteral("\x1B$(D");
    default: return {};
    }
}

}  // namespace

TextDocument::TextDocument(qint64 limit)
    : limit_(limit),
      index_(limit),
      // One fingerprint of eight bytes for each 64 KiB block: a budget of n bytes covers files of
      // up to n * 8192 bytes.
      fingerprints_(limit * (kFingerprintBlock / 8)),
      // Four bytes a line, for an eighth as many lines as the index budget's bytes and for the
      // first half million lines at most: the hashes serve the diff of a rewrite, which files of
      // that size get (settings, reports, short logs), while a log of millions of lines grows by
      // appends, which need none, and hashes for all its lines would cost more than its index.
      // Past them a rewrite is compared by the fingerprints of the blocks it did not touch.
      lineHashes_(std::min(limit / 8 + 1024, kHashedLinesCap)) {}

qint64 TextDocument::ReservedBytes(qint64 limit) {
    // As the constructor sizes them.
    const qint64 index = LineIndex::ReservedBytes(limit);
    const qint64 fingerprints = (limit * (kFingerprintBlock / 8) / kFingerprintBlock + 2) * 8;
    const qint64 hashes = std::min(limit / 8 + 1024, kHashedLinesCap) * 4;
    // Four regions, each rounded up to a page (of 64 KiB at most).
    constexpr qint64 kPage = qint64(64) << 10;
    return index + fingerprints + hashes + 4 * kPage;
}

TextDocument::~TextDocument() = default;

std::shared_ptr<TextDocument> TextDocument::FromBytes(QByteArrayView bytes, qint64 limit,
                                                      std::optional<DocumentEncoding> encoding, bool hideEscapes) {
    auto source = std::make_shared<MemorySource>(bytes.toByteArray());
    std::optional<DocumentBuilder> made;
    try {
        made.emplace(limit, source);
    } catch (const std::bad_alloc&) {
        throw KelmoraError(TooLargeErrorText());
    }
    DocumentBuilder& builder = *made;
    builder.HideEscapes(hideEscapes);
    if (encoding) builder.Restart(*encoding);
    DocumentBuilder::Status status = builder.FeedFrom(*source, 0, bytes.size());
    if (status == DocumentBuilder::Status::NotUtf8) {
        builder.Restart(builder.DetectedEncoding());
        status = builder.FeedFrom(*source, 0, bytes.size());
    }
    std::shared_ptr<TextDocument> document;
    if (status == DocumentBuilder::Status::Ok) document = builder.Finish(&status);
    if (status != DocumentBuilder::Status::Ok) throw KelmoraError(TooLargeErrorText());
    return document;
}

std::shared_ptr<TextDocument> TextDocument::Empty() {
    return FromBytes({}, 4096);
}

int TextDocument::Width() const {
    return encoding_ == DocumentEncoding::Utf16LE || encoding_ == DocumentEncoding::Utf16BE ? 2 : 1;
}

qint64 TextDocument::TextLength() const {
    return view_.state.openLineCharStart + LineUnits(view_.state.lineCount - 1);
}

qint64 TextDocument::TextLineCount() const {
    const qint64 last = view_.state.lineCount - 1;
    return LineUnits(last) == 0 ? last : last + 1;
}

qint64 TextDocument::LineCharStart(qint64 line) const {
    if (line >= view_.state.lineCount - 1) return view_.state.openLineCharStart;
    return index_.CharStart(view_.index, LineNumber(line)).get();
}

qint64 TextDocument::LineUnits(qint64 line) const {
    if (line < view_.state.lineCount - 1) return index_.Record(view_.index, LineNumber(line)).units;
    // An unfinished character at the end is shown as one placeholder.
    return view_.state.openLineUnits + (view_.state.position < view_.byteSize ? 1 : 0);
}

qint64 TextDocument::LineByteStart(qint64 line) const {
    if (line >= view_.state.lineCount - 1) return view_.state.openLineStart;
    return index_.ByteStart(view_.index, LineNumber(line)).get();
}

qint64 TextDocument::LineByteEnd(qint64 line) const {
    if (line >= view_.state.lineCount - 1) return view_.byteSize;
    return LineByteStart(line) + index_.Record(view_.index, LineNumber(line)).contentBytes;
}

qint64 TextDocument::LineOfOffset(qint64 offset) const {
    if (offset >= view_.state.openLineCharStart) return view_.state.lineCount - 1;
    return index_.LineOfChar(view_.index, CharOffset(std::max<qint64>(0, offset))).get();
}

qint64 TextDocument::LineOfByte(qint64 byte) const {
    if (byte >= view_.state.openLineStart) return view_.state.lineCount - 1;
    return index_.LineOfByte(view_.index, ByteOffset(std::max<qint64>(0, byte))).get();
}

qint64 TextDocument::NormalizeOffset(qint64 offset) const {
    const qint64 clamped = std::clamp<qint64>(offset, 0, TextLength());
    const qint64 line = LineOfOffset(clamped);
    return std::min(clamped, LineCharStart(line) + LineUnits(line));
}

void TextDocument::MarkStale() const {
    if (stale_) return;
    stale_ = true;
    if (staleHandler_) staleHandler_();
}

bool TextDocument::ReadBytes(qint64 from, qint64 to, QByteArray* into) const {
    if (!view_.source) return to <= from;
    if (stale_ || !cache_.Read(*view_.source, fingerprints_, view_.fingerprints, view_.byteSize, from, to, into)) {
        MarkStale();
        return false;
    }
    return true;
}

std::optional<quint64> TextDocument::RangeFingerprint(qint64 from, qint64 to) const {
    QByteArray bytes;
    if (from < 0 || to > ByteSize() || !ReadBytes(from, to, &bytes)) return std::nullopt;
    return Fingerprint(bytes.constData(), bytes.size());
}

const UnitCheckpoint* TextDocument::CheckpointBefore(qint64 line, qint64 byte, qint64 units) const {
    if (checkpoints_.empty()) return nullptr;
    const auto first = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), LineByteStart(line),
                                        [](qint64 at, const UnitCheckpoint& c) { return at < c.byte; });
    // Within the line, bytes and units grow together.
    const qint64 last = std::min(byte, LineByteEnd(line));
    const auto after = std::partition_point(
        first, checkpoints_.end(), [&](const UnitCheckpoint& c) { return c.byte <= last && c.units <= units; });
    return after == first ? nullptr : &*(after - 1);
}

QByteArray TextDocument::DesignationAt(qint64 byte) const {
    if (encoding_ != DocumentEncoding::Iso2022Jp) return {};
    const qint64 line = LineOfByte(byte);
    // No further back than the last checkpoint, which knows the set in force there.
    const UnitCheckpoint* known = CheckpointBefore(line, byte, kAnywhere);
    const qint64 lineStart = known ? known->byte : LineByteStart(line);
    // Looked for a window at a time, nearest first: the escape in force is mostly close by.
    for (qint64 end = byte; end > lineStart;) {
        const qint64 start = std::max(lineStart, end - kWalkWindow);
        QByteArray bytes;
        // Four bytes more, so an escape that straddles the window's start is seen whole.
        const qint64 readFrom = std::max(lineStart, start - 4);
        if (!ReadBytes(readFrom, end, &bytes)) return {};
        if (std::optional<QByteArray> found = Iso2022DesignationBefore(bytes.constData(), 0, bytes.size()))
            return *found;
        end = start;
    }
    return known ? DesignationOf(known->shift) : QByteArray();
}

QString TextDocument::DecodeBytes(qint64 from, qint64 to, qint64 units) const {
    if (to <= from) return {};
    QByteArray bytes;
    if (!ReadBytes(from, to, &bytes)) return units > 0 ? QString(units, QLatin1Char(' ')) : QString();
    const QByteArray designation = DesignationAt(from);
    if (!designation.isEmpty()) bytes.prepend(designation);
    QString text = DecodeText(encoding_, bytes.constData(), bytes.size(), to >= view_.byteSize);
    return HidesEscapes() ? StripAnsi(text) : text;
}

AnsiLine TextDocument::DecodeStyled(qint64 from, qint64 to, const AnsiStyle& start, QString* raw) const {
    if (!HidesEscapes()) {
        *raw = DecodeBytes(from, to);
        return {};
    }
    QByteArray bytes;
    if (to <= from || !ReadBytes(from, to, &bytes)) {
        raw->clear();
        return {};
    }
    *raw = DecodeText(encoding_, bytes.constData(), bytes.size(), to >= view_.byteSize);
    return ParseAnsiLine(*raw, start);
}

qint64 TextDocument::AdvanceUnits(qint64 from, qint64 to, qint64 wanted, qint64* passed, AnsiGrammar* grammar) const {
    AnsiGrammar fromShown;
    if (!HidesEscapes())
        grammar = nullptr;
    else if (grammar == nullptr)
        grammar = &fromShown;
    qint64 total = 0;
    qint64 at = from;
    QByteArray bytes;
    while (at < to && total < wanted) {
        // A walk from piece to piece of a long line asks for a few thousand units at a time:
        // reading kWalkWindow for each made a jump to the end of a 20 MB line copy 1.2 GB.
        const qint64 units = std::min(wanted - total, kWalkWindow);  // no overflow for a walk to the end
        const qint64 window = std::clamp(units * kMostBytesPerUnit + 16, kSmallestWalkWindow, kWalkWindow);
        const qint64 windowEnd = std::min(to, at + window);
        if (!ReadBytes(at, windowEnd, &bytes)) {
            // Nothing trustworthy to walk: count a byte a unit, as blanks would show.
            const qint64 step = std::min(to - at, wanted - total);
            *passed = total + step;
            return at + step;
        }
        const QByteArray designation = DesignationAt(at);
        const qint64 lead = designation.size();
        if (lead > 0) bytes.prepend(designation);
        // Short of the line's end, stop a few bytes early so no character is cut by the window.
        const qint64 stopAt = windowEnd == to ? bytes.size() : std::max<qint64>(lead + 1, bytes.size() - 4);
        qint64 got = 0;
        const qint64 stopped =
            AdvanceUnitsUntil(encoding_, bytes.constData(), lead, stopAt, bytes.size(), wanted - total,
                              to >= view_.byteSize && windowEnd == to, &got, grammar) -
            lead;
        total += got;
        if (stopped == 0) break;
        at += stopped;
    }
    *passed = total;
    return at;
}

qint64 TextDocument::ByteOfUnit(qint64 line, qint64 unit, qint64* at) const {
    unit = std::clamp<qint64>(unit, 0, LineUnits(line));
    const UnitCheckpoint* known = CheckpointBeforeUnit(line, unit);
    const qint64 from = known ? known->byte : LineByteStart(line);
    const qint64 before = known ? known->units : 0;
    AnsiGrammar grammar = known ? known->grammar : AnsiGrammar();
    qint64 passed = 0;
    const qint64 byte = AdvanceUnits(from, LineByteEnd(line), unit - before, &passed, &grammar);
    *at = before + passed;
    return byte;
}

QString TextDocument::LineText(qint64 line) const {
    return DecodeBytes(LineByteStart(line), LineByteEnd(line), LineUnits(line));
}

QString TextDocument::LineSlice(qint64 line, qint64 left, qint64 right) const {
    const qint64 units = LineUnits(line);
    left = std::clamp<qint64>(left, 0, units);
    right = std::clamp<qint64>(right, left, units);
    if (left == 0 && right == units) return LineText(line);
    if (units <= kSlicedLineUnits) return LineText(line).mid(left, right - left);
    const qint64 end = LineByteEnd(line);
    // One unit short of left, so a character of two units that straddles it is not walked over.
    qint64 before = 0;
    const qint64 from = ByteOfUnit(line, std::max<qint64>(0, left - 1), &before);
    qint64 within = 0;
    const qint64 to = AdvanceUnits(from, end, right - before, &within);
    return DecodeBytes(from, to, within).mid(left - before, right - left);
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
        const qint64 left = line == first ? from - start : 0;
        const qint64 right = line == last ? to - start : LineUnits(line);
        text.append(LineSlice(line, left, right));
        if (line != last) text.append(lineBreak);
    }
    return text;
}

std::optional<quint32> TextDocument::LineHash(qint64 line) const {
    const qint64 last = view_.state.lineCount - 1;
    if (line < last) {
        if (line < 0 || line >= view_.hashedLines) return std::nullopt;
        return lineHashes_.At(line);
    }
    if (line > last) return std::nullopt;
    constexpr qint64 kLongestHashedOpenLine = qint64(1) << 20;
    const qint64 from = view_.state.openLineStart;
    const qint64 to = view_.state.position;
    if (to - from > kLongestHashedOpenLine) return std::nullopt;
    QByteArray bytes;
    if (to > from && !ReadLoaded(from, to, &bytes)) return std::nullopt;
    return LineHashOf(bytes.constData(), bytes.size());
}

bool TextDocument::ReadLoaded(qint64 from, qint64 to, QByteArray* into) const {
    if (!view_.source) return to <= from;
    // Whole fingerprint blocks, so each can be checked.
    const qint64 first = from / kFingerprintBlock;
    const qint64 start = first * kFingerprintBlock;
    const qint64 end = std::min(view_.byteSize, (to + kFingerprintBlock - 1) / kFingerprintBlock * kFingerprintBlock);
    QByteArray blocks(end - start, Qt::Uninitialized);
    for (qint64 at = start; at < end;) {
        const qint64 got = view_.source->ReadAt(at, blocks.data() + (at - start), end - at);
        if (got <= 0) return false;
        at += got;
    }
    for (qint64 block = first; block * kFingerprintBlock < end; ++block) {
        const qint64 blockStart = block * kFingerprintBlock;
        const qint64 size = std::min(kFingerprintBlock, end - blockStart);
        if (!fingerprints_.Matches(view_.fingerprints, block, blocks.constData() + (blockStart - start), size))
            return false;
    }
    *into = blocks.sliced(from - start, to - from);
    return true;
}

qint64 TextDocument::MaxLineUnits() const {
    return std::max(view_.state.maxLineUnits, LineUnits(view_.state.lineCount - 1));
}

void TextDocument::CommitGrowth(const DocumentGrowth& growth) {
    longLines_.insert(longLines_.end(), growth.longLines.begin(), growth.longLines.end());
    checkpoints_.insert(checkpoints_.end(), growth.checkpoints.begin(), growth.checkpoints.end());
    view_ = growth.view;
    cache_.Clear();
    stale_ = false;
    ++revision_;
}

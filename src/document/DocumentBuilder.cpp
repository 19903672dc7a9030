#include "DocumentBuilder.h"

#include "EncodingDetection.h"
#include "TextGrammar.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>
#include <vector>

namespace {

int WidthOf(DocumentEncoding encoding) {
    return encoding == DocumentEncoding::Utf16LE || encoding == DocumentEncoding::Utf16BE ? 2 : 1;
}

}  // namespace

DocumentBuilder::DocumentBuilder(qint64 limit, std::shared_ptr<const ByteSource> source)
    : document_(new TextDocument(limit)), source_(std::move(source)) {
    sink_.index = &document_->index_;
    sink_.tail = &tail_;
    prints_.emplace(document_->fingerprints_, FingerprintTail{});
    hasher_.emplace(document_->lineHashes_, 0);
    sink_.hasher = &*hasher_;
}

DocumentBuilder::DocumentBuilder(std::shared_ptr<TextDocument> base, std::shared_ptr<const ByteSource> source,
                                 QByteArrayView lastBlock)
    : document_(std::move(base)), source_(std::move(source)), decided_(true) {
    const DocumentView& view = document_->view_;
    fed_ = view.byteSize;
    state_ = view.state;
    tail_ = view.index;
    sink_.index = &document_->index_;
    sink_.tail = &tail_;
    prints_.emplace(document_->fingerprints_, view.fingerprints);
    // Only the loaded part of an unfinished block is hashed again: when the old end falls on a
    // block's end, lastBlock is that whole block, whose fingerprint is stored already.
    const qint64 partial = view.fingerprints.partialSize;
    prints_->Add(lastBlock.data() + lastBlock.size() - partial, partial);
    // The unscanned end of the old bytes (an unfinished character) is scanned with the new ones.
    // It may begin in the block before (an old end a byte or two past a block's end): that part
    // is read again.
    carried_ = fed_ - state_.position;
    const qint64 inBlock = std::min<qint64>(carried_, lastBlock.size());
    const qint64 before = carried_ - inBlock;
    if (before > 0 && source_->ReadAt(state_.position, carry_.data(), before) != before)
        throw std::system_error(errno, std::generic_category());
    std::memcpy(carry_.data() + before, lastBlock.data() + lastBlock.size() - inBlock, size_t(inBlock));
    hasher_.emplace(document_->lineHashes_, view.hashedLines);
    sink_.hasher = &*hasher_;
    if (!document_->checkpoints_.empty()) lastCheckpoint_ = document_->checkpoints_.back().byte;
    ContinueOpenLineHash(lastBlock);
}

void DocumentBuilder::ContinueOpenLineHash(QByteArrayView lastBlock) {
    // The open line's bytes so far go into its hash first; they are in the last block unless the
    // line began before it (a line over 64 KiB), and then are read again, a megabyte at a time.
    const qint64 blockStart = fed_ - lastBlock.size();
    const qint64 from = state_.openLineStart;
    const qint64 to = state_.position;
    if (!hasher_->Takes(state_.lineCount - 1)) {
        hasher_->Stop();
        return;
    }
    if (to <= from) return;
    if (from >= blockStart) {
        hasher_->Continue(lastBlock.data() + (from - blockStart), to - from);
        return;
    }
    // The part before the block; all of it when an unfinished character there ends the scan.
    const qint64 readTo = std::min(to, blockStart);
    constexpr qint64 kStep = qint64(1) << 20;
    std::vector<char> buffer(size_t(std::min(kStep, readTo - from)));
    for (qint64 at = from; at < readTo;) {
        const qint64 want = std::min(kStep, readTo - at);
        if (source_->ReadAt(at, buffer.data(), want) != want) {
            // Unreadable now: the line keeps no hash, and neither do the ones after it.
            hasher_->Stop();
            return;
        }
        hasher_->Continue(buffer.data(), want);
        at += want;
    }
    if (to > blockStart) hasher_->Continue(lastBlock.data(), to - blockStart);
}

DocumentBuilder::DocumentBuilder(const TextDocument& base, qint64 lines, std::shared_ptr<const ByteSource> source)
    : DocumentBuilder(base.Limit(), std::move(source)) {
    document_->hidesEscapes_ = base.hidesEscapes_;
    Decide(base.Encoding(), base.LineCount() > 0 ? std::min(base.LineByteStart(0), base.ByteSize()) : 0);
    for (qint64 line = 0; line < lines; ++line) {
        const LineRecord record = base.index_.Record(base.view_.index, LineNumber(line));
        if (!document_->index_.Append(tail_, record)) throw std::bad_alloc();
        state_.maxLineUnits = std::max(state_.maxLineUnits, record.units);
    }
    hasher_->CopyFrom(base.lineHashes_, std::min(lines, base.view_.hashedLines), lines);
    for (const LongLine& longLine : base.longLines_) {
        if (longLine.line >= lines) break;
        sink_.longLines.push_back(longLine);
        state_.extraPieces = longLine.extraBefore + longLine.extra;
    }
    const qint64 start = base.LineByteStart(lines);
    for (const UnitCheckpoint& checkpoint : base.checkpoints_) {
        if (checkpoint.byte >= start) break;
        checkpoints_.push_back(checkpoint);
        lastCheckpoint_ = checkpoint.byte;
    }
    state_.position = state_.openLineStart = start;
    state_.lineCount = lines + 1;
    state_.openLineCharStart = base.LineCharStart(lines);
    fed_ = start;
    // The fingerprints of the whole blocks before it are the base's; the part of a block up to
    // it is hashed again.
    const qint64 blockStart = start / kFingerprintBlock * kFingerprintBlock;
    prints_.reset();
    prints_.emplace(document_->fingerprints_, FingerprintTail{});
    prints_->CopyFrom(base.fingerprints_, blockStart / kFingerprintBlock);
    QByteArray head(start - blockStart, Qt::Uninitialized);
    if (source_->ReadAt(blockStart, head.data(), head.size()) != head.size()) throw std::bad_alloc();
    prints_->Add(head.constData(), head.size());
    // A CR just before it may yet be joined by nothing: the next line starts after its break.
    const int width = tail_.width;
    char before[2] = {0, 0};
    if (start >= width && source_->ReadAt(start - width, before, width) == width) {
        const unsigned unit =
            width == 1 ? static_cast<unsigned char>(before[0])
            : base.Encoding() == DocumentEncoding::Utf16LE
                ? unsigned(static_cast<unsigned char>(before[0]) | static_cast<unsigned char>(before[1]) << 8)
                : unsigned(static_cast<unsigned char>(before[0]) << 8 | static_cast<unsigned char>(before[1]));
        state_.lastUnitCr = unit == '\r';
    }
}

bool DocumentBuilder::CanContinue(const TextDocument& document) {
    return document.ByteSize() >= 3;
}

void DocumentBuilder::Restart(DocumentEncoding encoding) {
    forced_ = encoding;
    decided_ = false;
    fed_ = 0;
    carried_ = 0;
    state_ = ScanState{};
    tail_ = IndexTail{};
    sink_.longLines.clear();
    checkpoints_.clear();
    lastCheckpoint_ = 0;
    prints_.reset();
    prints_.emplace(document_->fingerprints_, FingerprintTail{});
    hasher_->Restart(0);
}

void DocumentBuilder::DecideFrom(const char* window, qint64 size) {
    if (!forced_) {
        Decide(DetectFromStart(window, size).value_or(DocumentEncoding::Utf8), window, size);
        return;
    }
    // Asked for UTF-8, the bytes are read as UTF-8 whatever they hold, a BOM skipped.
    const DocumentEncoding encoding = *forced_ == DocumentEncoding::Utf8 ? DocumentEncoding::Utf8Bom : *forced_;
    Decide(encoding, window, size);
}

void DocumentBuilder::Decide(DocumentEncoding encoding, const char* window, qint64 size) {
    Decide(encoding, BomLengthIn(encoding, window, size));
}

qint64 DocumentBuilder::FirstInvalidByte() const {
    QByteArray block(kDetectionSample, Qt::Uninitialized);
    uint8_t state = TextGrammar::kAccept;
    qint64 sequenceStart = notUtf8At_;
    for (qint64 at = notUtf8At_; source_ && at < notUtf8End_;) {
        const qint64 read = source_->ReadAt(at, block.data(), std::min(kDetectionSample, notUtf8End_ - at));
        if (read <= 0) break;
        const auto* bytes = reinterpret_cast<const unsigned char*>(block.constData());
        for (qint64 k = 0; k < read; ++k) {
            if (state == TextGrammar::kAccept) sequenceStart = at + k;
            state = TextGrammar::Utf8Step(state, bytes[k]);
            if (state == TextGrammar::kReject) return sequenceStart;
        }
        at += read;
    }
    return notUtf8At_;
}

Utf8Evidence DocumentBuilder::EvidenceIn(qint64 from, qint64 to) const {
    QByteArray bytes(std::max<qint64>(0, to - from), Qt::Uninitialized);
    const qint64 got = source_ && to > from ? source_->ReadAt(from, bytes.data(), bytes.size()) : 0;
    return got > 0 ? CountUtf8Evidence(bytes.constData(), got) : Utf8Evidence{};
}

DocumentEncoding DocumentBuilder::DetectedEncoding() const {
    // Stray bytes in UTF-8 text (a line cut inside a character, a binary field) are told by the
    // file's start and what surrounds the first of them: text in CP932 or EUC-JP is invalid UTF-8
    // nearly everywhere.
    const qint64 invalid = FirstInvalidByte();
    const qint64 start = std::min(kDetectionSample, fed_);
    const qint64 from = std::max<qint64>(0, invalid - kDetectionSample / 2);
    const qint64 to = std::min(fed_, from + kDetectionSample);
    Utf8Evidence evidence;
    if (from <= start) {
        evidence = EvidenceIn(0, std::max(start, to));
    } else {
        const Utf8Evidence first = EvidenceIn(0, start);
        const Utf8Evidence around = EvidenceIn(from, to);
        evidence = {first.valid + around.valid, first.invalid + around.invalid};
    }
    return MostlyUtf8(evidence) ? DocumentEncoding::Utf8Bom : LegacyEncoding();
}

DocumentEncoding DocumentBuilder::LegacyEncoding() const {
    QByteArray sample(std::min(kDetectionSample, fed_), Qt::Uninitialized);
    qint64 got = source_ ? std::max<qint64>(0, source_->ReadAt(0, sample.data(), sample.size())) : 0;
    sample.resize(got);
    // The bytes where UTF-8 failed tell the most; the start of a log may be all ASCII. They are in
    // the window that failed, at its first byte above ASCII or after it.
    QByteArray block(kDetectionSample, Qt::Uninitialized);
    for (qint64 at = std::max(notUtf8At_, got); source_ && at < notUtf8End_;) {
        const qint64 read = source_->ReadAt(at, block.data(), std::min(kDetectionSample, notUtf8End_ - at));
        if (read <= 0) break;
        const auto* bytes = reinterpret_cast<const unsigned char*>(block.constData());
        const qint64 high = std::find_if(bytes, bytes + read, [](unsigned char b) { return b >= 0x80; }) - bytes;
        if (high < read) {
            // On their own: a long run of ASCII before them would only dilute what they say.
            const qint64 from = std::max(at + high - 64, notUtf8At_);
            sample.resize(kDetectionSample);
            const qint64 taken = source_->ReadAt(from, sample.data(), sample.size());
            sample.resize(std::max<qint64>(0, taken));
            break;
        }
        at += read;
    }
    return DetectLegacyEncoding(sample.constData(), sample.size());
}

void DocumentBuilder::Decide(DocumentEncoding encoding, qint64 bomLength) {
    decided_ = true;
    document_->encoding_ = encoding;
    state_ = ScanState{};
    state_.ansi = AnsiCountingFor(encoding, document_->hidesEscapes_);
    state_.position = state_.openLineStart = bomLength;
    tail_ = IndexTail{};
    tail_.width = WidthOf(encoding);
    tail_.byteBase = state_.position;
}

DocumentBuilder::Status DocumentBuilder::Scan(char* window, qint64 windowStart, qint64 windowEnd,
                                              const ChunkScan* scanned) {
    const ScanOutcome outcome = ScanLines(document_->encoding_, window, windowStart, windowEnd, state_, sink_, scanned);
    if (outcome == ScanOutcome::TooManyLines) return Status::TooLarge;
    if (outcome == ScanOutcome::NotUtf8) {
        notUtf8At_ = windowStart;
        notUtf8End_ = windowEnd;
        return Status::NotUtf8;
    }
    carried_ = windowEnd - state_.position;
    std::memcpy(carry_.data(), window + (state_.position - windowStart), size_t(carried_));
    TakeCheckpoint();
    return Status::Ok;
}

void DocumentBuilder::TakeCheckpoint() {
    if (state_.position - std::max(state_.openLineStart, lastCheckpoint_) < TextDocument::kCheckpointBytes) return;
    checkpoints_.push_back({state_.position, state_.openLineUnits, state_.shift, state_.grammar});
    lastCheckpoint_ = state_.position;
}

DocumentBuilder::Status DocumentBuilder::Feed(char* data, qint64 count, const ChunkScan* scanned) {
    if (count <= 0) return Status::Ok;
    // Only what the scan before left unfinished (a character) may come before a scanned chunk.
    if (scanned != nullptr &&
        (ChunkEncoding() != scanned->encoding || scanned->size != count || (ScansUtf8Chunks() && carried_ > 3)))
        scanned = nullptr;
    if (!printsByCaller_ && !prints_->Add(data, count)) return Status::TooLarge;
    const qint64 windowStart = fed_ - carried_;
    fed_ += count;
    char* window = data - carried_;
    std::memcpy(window, carry_.data(), size_t(carried_));
    if (!decided_) {
        if (fed_ < 3) {
            std::memcpy(carry_.data(), window, size_t(fed_));
            carried_ = fed_;
            return Status::Ok;
        }
        DecideFrom(window, fed_);
    }
    return Scan(window, windowStart, fed_, scanned);
}

DocumentBuilder::Status DocumentBuilder::FeedFrom(const ByteSource& source, qint64 from, qint64 to) {
    constexpr qint64 kChunk = qint64(1) << 20;
    std::vector<char> buffer(size_t(kHeadRoom + std::min(kChunk, std::max<qint64>(0, to - from))));
    for (qint64 at = from; at < to;) {
        const qint64 want = std::min(kChunk, to - at);
        const qint64 got = source.ReadAt(at, buffer.data() + kHeadRoom, want);
        if (got <= 0) break;
        const Status status = Feed(buffer.data() + kHeadRoom, got);
        if (status != Status::Ok) return status;
        at += got;
    }
    return Status::Ok;
}

std::shared_ptr<TextDocument> DocumentBuilder::Finish(Status* status) {
    *status = Status::Ok;
    if (!decided_) {
        char window[kHeadRoom];
        std::memcpy(window, carry_.data(), size_t(carried_));
        DecideFrom(window, fed_);
        *status = Scan(window, 0, fed_);
        if (*status == Status::NotUtf8) {
            Decide(DetectLegacyEncoding(window, fed_), 0);
            std::memcpy(window, carry_.data(), size_t(fed_));
            *status = Scan(window, 0, fed_);
        }
    }
    TextDocument& d = *document_;
    d.view_ = {source_, fed_, state_, tail_, prints_->Tail(), hasher_->Hashed()};
    d.longLines_ = std::move(sink_.longLines);
    d.checkpoints_ = std::move(checkpoints_);
    return std::move(document_);
}

DocumentGrowth DocumentBuilder::TakeGrowth() {
    DocumentGrowth growth;
    growth.view = {source_, fed_, state_, tail_, prints_->Tail(), hasher_->Hashed()};
    growth.longLines = std::move(sink_.longLines);
    growth.checkpoints = std::move(checkpoints_);
    return growth;
}

DocumentBuilder::Status DocumentBuilder::GrowFrom(const std::shared_ptr<TextDocument>& base,
                                                  std::shared_ptr<const ByteSource> source, qint64 to,
                                                  DocumentGrowth* growth) {
    const qint64 size = base->ByteSize();
    const qint64 lastStart = size == 0 ? 0 : (size - 1) / kFingerprintBlock * kFingerprintBlock;
    QByteArray last(size - lastStart, Qt::Uninitialized);
    if (source->ReadAt(lastStart, last.data(), last.size()) != last.size() ||
        !base->LoadedBlockMatches(lastStart / kFingerprintBlock, last.constData(), last.size())) {
        return Status::TooLarge;
    }
    const ByteSource& from = *source;
    DocumentBuilder builder(base, std::move(source), last);
    const Status status = builder.FeedFrom(from, size, to);
    if (status == Status::Ok) *growth = builder.TakeGrowth();
    return status;
}

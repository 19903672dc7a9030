/*
 * Decompresses gzip, xz, bzip2 or zstd data pulled through a caller's input function, and tells
 * each format apart by its leading bytes. ArchiveReader owns one 256 KiB input buffer and one
 * format-specific Decoder. Read feeds the unread part of the buffer to the decoder and refills the
 * buffer as it empties. When a member ends, NextMember skips zero padding and requires another
 * member of the same format before resetting the decoder. Read, Refill and NextMember share at_,
 * held_, inputEnded_ and finished_, and only Fail writes end_.
 */
#include "ArchiveReader.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

namespace {

// Compressed bytes read at a time.
constexpr qint64 kInputChunk = qint64(256) << 10;
// What an xz stream may ask of memory: xz -9e needs 65 MiB; a header that asks more is crafted.
constexpr std::uint64_t kXzMemoryLimit = std::uint64_t(256) << 20;
// The libraries count in 32-bit units.
constexpr qint64 kMostAtOnce = qint64(1) << 30;

// The size check comes first, so std::equal never reads past the size bytes given.
bool StartsWith(const unsigned char* bytes, qint64 size, std::initializer_list<unsigned char> magic) {
    if (size < qint64(magic.size())) return false;
    return std::equal(magic.begin(), magic.end(), bytes);
}

// A zstd skippable frame (0x184D2A50 to 0x184D2A5F, little-endian) may stand where a frame does.
bool ZstdSkippable(const unsigned char* bytes, qint64 size) {
    return size >= 4 && (bytes[0] & 0xF0) == 0x50 && bytes[1] == 0x2A && bytes[2] == 0x4D && bytes[3] == 0x18;
}

}  // namespace

// The first match wins, and a head shorter than a magic gives None. Bzip2 needs all 10 bytes:
// "BZh", a level digit, then a 6-byte block or end-of-stream magic, which is why
// kArchiveMagicBytes is 10.
ArchiveFormat ArchiveFormatOf(const char* head, qint64 size) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(head);
    if (StartsWith(bytes, size, {0x1F, 0x8B, 0x08})) return ArchiveFormat::Gzip;
    if (StartsWith(bytes, size, {0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00})) return ArchiveFormat::Xz;
    if (StartsWith(bytes, size, {0x28, 0xB5, 0x2F, 0xFD})) return ArchiveFormat::Zstd;
    if (StartsWith(bytes, size, {'B', 'Z', 'h'}) && size >= 10 && bytes[3] >= '1' && bytes[3] <= '9' &&
        (StartsWith(bytes + 4, size - 4, {0x31, 0x41, 0x59, 0x26, 0x53, 0x59}) ||
         StartsWith(bytes + 4, size - 4, {0x17, 0x72, 0x45, 0x38, 0x50, 0x90})))
        return ArchiveFormat::Bzip2;
    return ArchiveFormat::None;
}

const char* ArchiveFormatName(ArchiveFormat format) {
    switch (format) {
    case ArchiveFormat::Gzip: return "gzip";
    case ArchiveFormat::Xz: return "xz";
    case ArchiveFormat::Bzip2: return "bzip2";
    case ArchiveFormat::Zstd: return "zstd";
    case ArchiveFormat::None: break;
    }
    return "";
}

// One format's decoder over one member at a time.
class ArchiveReader::Decoder {
public:
    // More means the decoder wants more input or more output room, MemberEnd means one member is
    // fully decoded, and Fault means fault has been set.
    enum class Step { More, MemberEnd, Fault };
    virtual ~Decoder() = default;
    // Decodes from in into out; *used and *made tell how much of each. inputEnded: no byte will
    // follow in. On Fault, fault says which.
    virtual Step Run(const unsigned char* in, qint64 inSize, qint64* used, unsigned char* out, qint64 outSize,
                     qint64* made, bool inputEnded) = 0;
    // Ready for the next member.
    virtual void Reset() = 0;
    // Each decoder sets this only before it returns Fault, and Read reads it only then.
    ArchiveEnd fault = ArchiveEnd::Corrupt;
};

namespace {

using Step = ArchiveReader::Decoder::Step;

class GzipDecoder final : public ArchiveReader::Decoder {
public:
    GzipDecoder() {
        // 16 + 15: a gzip wrapper around deflate with the largest window.
        if (inflateInit2(&stream_, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
    }
    ~GzipDecoder() override { inflateEnd(&stream_); }
    // The inputEnded flag is ignored, because inflate reports truncation as no progress, which
    // Read then judges.
    Step Run(const unsigned char* in, qint64 inSize, qint64* used, unsigned char* out, qint64 outSize, qint64* made,
             bool) override {
        stream_.next_in = const_cast<unsigned char*>(in);
        // These narrowing casts fit because Read caps both sizes at kMostAtOnce (2^30).
        stream_.avail_in = uInt(inSize);
        stream_.next_out = out;
        stream_.avail_out = uInt(outSize);
        const int result = inflate(&stream_, Z_NO_FLUSH);
        *used = inSize - stream_.avail_in;
        *made = outSize - stream_.avail_out;
        switch (result) {
        case Z_OK:
        // Z_BUF_ERROR means no progress was possible. It is passed on as More so that Read's
        // no-progress check can choose between Truncated and Corrupt.
        case Z_BUF_ERROR: return Step::More;
        case Z_STREAM_END: return Step::MemberEnd;
        case Z_MEM_ERROR: fault = ArchiveEnd::TooDemanding; return Step::Fault;
        default: fault = ArchiveEnd::Corrupt; return Step::Fault;
        }
    }
    // inflateReset keeps the gzip wrapper and window size chosen in the constructor.
    void Reset() override { inflateReset(&stream_); }

private:
    z_stream stream_{};
};

class XzDecoder final : public ArchiveReader::Decoder {
public:
    XzDecoder() { Start(); }
    ~XzDecoder() override { lzma_end(&stream_); }
    Step Run(const unsigned char* in, qint64 inSize, qint64* used, unsigned char* out, qint64 outSize, qint64* made,
             bool inputEnded) override {
        stream_.next_in = in;
        stream_.avail_in = size_t(inSize);
        stream_.next_out = out;
        stream_.avail_out = size_t(outSize);
        // LZMA_FINISH tells liblzma that no more input will come, so a cut-off stream stops making
        // progress instead of waiting.
        const lzma_ret result = lzma_code(&stream_, inputEnded ? LZMA_FINISH : LZMA_RUN);
        *used = inSize - qint64(stream_.avail_in);
        *made = outSize - qint64(stream_.avail_out);
        switch (result) {
        case LZMA_OK:
        case LZMA_BUF_ERROR: return Step::More;
        case LZMA_STREAM_END: return Step::MemberEnd;
        case LZMA_MEM_ERROR:
        case LZMA_MEMLIMIT_ERROR: fault = ArchiveEnd::TooDemanding; return Step::Fault;
        default: fault = ArchiveEnd::Corrupt; return Step::Fault;
        }
    }
    void Reset() override {
        lzma_end(&stream_);
        // The struct is returned to its initial state so that Start can set it up again, under the
        // same memory limit, for the next stream.
        stream_ = LZMA_STREAM_INIT;
        Start();
    }

private:
    void Start() {
        // One stream at a time: what follows a stream is looked at by the reader, as for every format.
        if (lzma_stream_decoder(&stream_, kXzMemoryLimit, 0) != LZMA_OK) throw std::bad_alloc();
    }
    lzma_stream stream_ = LZMA_STREAM_INIT;
};

class Bzip2Decoder final : public ArchiveReader::Decoder {
public:
    Bzip2Decoder() { Start(); }
    ~Bzip2Decoder() override { BZ2_bzDecompressEnd(&stream_); }
    Step Run(const unsigned char* in, qint64 inSize, qint64* used, unsigned char* out, qint64 outSize, qint64* made,
             bool) override {
        stream_.next_in = reinterpret_cast<char*>(const_cast<unsigned char*>(in));
        stream_.avail_in = unsigned(inSize);
        stream_.next_out = reinterpret_cast<char*>(out);
        stream_.avail_out = unsigned(outSize);
        const int result = BZ2_bzDecompress(&stream_);
        *used = inSize - stream_.avail_in;
        *made = outSize - stream_.avail_out;
        switch (result) {
        case BZ_OK: return Step::More;
        case BZ_STREAM_END: return Step::MemberEnd;
        case BZ_MEM_ERROR: fault = ArchiveEnd::TooDemanding; return Step::Fault;
        default: fault = ArchiveEnd::Corrupt; return Step::Fault;
        }
    }
    void Reset() override {
        BZ2_bzDecompressEnd(&stream_);
        stream_ = bz_stream{};
        Start();
    }

private:
    void Start() {
        // Verbosity 0, and small 0 selects libbz2's faster decoding mode, which uses more memory.
        if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) throw std::bad_alloc();
    }
    bz_stream stream_{};
};

class ZstdDecoder final : public ArchiveReader::Decoder {
public:
    ZstdDecoder() : context_(ZSTD_createDCtx()) {
        if (!context_) throw std::bad_alloc();
    }
    ~ZstdDecoder() override { ZSTD_freeDCtx(context_); }
    Step Run(const unsigned char* in, qint64 inSize, qint64* used, unsigned char* out, qint64 outSize, qint64* made,
             bool) override {
        ZSTD_inBuffer input{in, size_t(inSize), 0};
        ZSTD_outBuffer output{out, size_t(outSize), 0};
        const size_t result = ZSTD_decompressStream(context_, &output, &input);
        *used = qint64(input.pos);
        *made = qint64(output.pos);
        if (ZSTD_isError(result)) {
            const ZSTD_ErrorCode code = ZSTD_getErrorCode(result);
            // A window larger than the decoder allows and a failed allocation both count as memory
            // demands. Any other error counts as bad data.
            fault = code == ZSTD_error_frameParameter_windowTooLarge || code == ZSTD_error_memory_allocation
                        ? ArchiveEnd::TooDemanding
                        : ArchiveEnd::Corrupt;
            return Step::Fault;
        }
        // 0: the frame is decoded and all of it handed out.
        return result == 0 ? Step::MemberEnd : Step::More;
    }
    // session_only resets just the frame state and keeps the context's parameters, including its
    // window limit.
    void Reset() override { ZSTD_DCtx_reset(context_, ZSTD_reset_session_only); }

private:
    ZSTD_DCtx* context_;
};

// None yields null, and the constructor turns that into an immediate Corrupt end.
std::unique_ptr<ArchiveReader::Decoder> MakeDecoder(ArchiveFormat format) {
    switch (format) {
    case ArchiveFormat::Gzip: return std::make_unique<GzipDecoder>();
    case ArchiveFormat::Xz: return std::make_unique<XzDecoder>();
    case ArchiveFormat::Bzip2: return std::make_unique<Bzip2Decoder>();
    case ArchiveFormat::Zstd: return std::make_unique<ZstdDecoder>();
    case ArchiveFormat::None: break;
    }
    return nullptr;
}

}  // namespace

ArchiveReader::ArchiveReader(ArchiveFormat format, Input input)
    : format_(format),
      input_(std::move(input)),
      decoder_(MakeDecoder(format)),
      buffer_(std::make_unique_for_overwrite<unsigned char[]>(size_t(kInputChunk))),
      bufferSize_(kInputChunk) {
    // Because Fail sets finished_, Read's loop never runs, and the null decoder_ is never used.
    if (!decoder_) Fail(ArchiveEnd::Corrupt);
}

ArchiveReader::~ArchiveReader() = default;

// Setting finished_ stops Read's loop. End() and ErrorNumber() then report this end.
void ArchiveReader::Fail(ArchiveEnd end, int errorNumber) {
    finished_ = true;
    end_ = end;
    errorNumber_ = errorNumber;
}

// Unread bytes are left alone. The buffer is read into only when it is used up, and then from its
// start. A zero-byte read marks the input ended.
bool ArchiveReader::Refill() {
    if (at_ < held_) return true;
    if (inputEnded_) return false;
    at_ = held_ = 0;
    const qint64 got = input_(reinterpret_cast<char*>(buffer_.get()), bufferSize_);
    if (got < 0) {
        // errno is taken straight after the failed call, before anything else can change it.
        Fail(ArchiveEnd::ReadFailed, errno);
        return false;
    }
    if (got == 0) inputEnded_ = true;
    held_ = got;
    return got > 0;
}

// Example: a gzip member followed by 00 00 1F 8B 08. The first pass counts 2 zeros and advances
// at_ and consumed_ by 2. The second pass moves 1F 8B 08 to the front and matches, so the decoder
// is reset.
bool ArchiveReader::NextMember() {
    for (;;) {
        // What follows, at least as much as tells a member's start, moved to the buffer's front.
        if (at_ > 0) {
            std::memmove(buffer_.get(), buffer_.get() + at_, size_t(held_ - at_));
            held_ -= at_;
            at_ = 0;
        }
        // The buffer is topped up to 10 bytes so that ArchiveFormatOf can see even bzip2's full
        // magic. A shorter remainder is possible only at the input's end.
        while (!inputEnded_ && held_ < kArchiveMagicBytes) {
            const qint64 got = input_(reinterpret_cast<char*>(buffer_.get() + held_), bufferSize_ - held_);
            if (got < 0) {
                Fail(ArchiveEnd::ReadFailed, errno);
                return false;
            }
            if (got == 0) inputEnded_ = true;
            held_ += got;
        }
        // Nothing follows the last member, so the stream ends with end_ left as Complete.
        if (held_ == 0) {
            finished_ = true;
            return false;
        }
        const unsigned char* rest = buffer_.get();
        // The format must match the reader's own: an xz stream followed by gzip data ends as
        // Corrupt.
        if (ArchiveFormatOf(reinterpret_cast<const char*>(rest), held_) == format_ ||
            (format_ == ArchiveFormat::Zstd && ZstdSkippable(rest, held_))) {
            decoder_->Reset();
            return true;
        }
        // Padding of zeros (tape blocks, xz's stream padding) ends nothing and starts nothing.
        qint64 zeros = 0;
        while (zeros < held_ && rest[zeros] == 0) ++zeros;
        // Any other byte after a member is data that belongs to no member.
        if (zeros == 0) {
            Fail(ArchiveEnd::Corrupt);
            return false;
        }
        at_ = zeros;
        consumed_ += zeros;
    }
}

qint64 ArchiveReader::Read(char* into, qint64 count) {
    qint64 made = 0;
    auto* out = reinterpret_cast<unsigned char*>(into);
    while (made < count && !finished_) {
        // The buffer is refilled only once it is empty. The loop breaks only when Refill failed on
        // a read. If the input has just ended, the decoder still runs once with inputEnded true,
        // to flush or reveal truncation.
        if (at_ == held_ && !inputEnded_ && !Refill() && finished_) break;
        qint64 used = 0;
        qint64 produced = 0;
        // The decoder is told the input ended only when no unread byte is left, so it never
        // finishes early on bytes still buffered.
        const Step step = decoder_->Run(buffer_.get() + at_, std::min(held_ - at_, kMostAtOnce), &used, out + made,
                                        std::min(count - made, kMostAtOnce), &produced, inputEnded_ && at_ == held_);
        at_ += used;
        consumed_ += used;
        made += produced;
        if (step == Step::Fault) {
            Fail(decoder_->fault);
            break;
        }
        if (step == Step::MemberEnd) {
            // NextMember returns false either at a clean end or after it has called Fail. Either
            // way, the bytes made so far are returned.
            if (!NextMember()) break;
            continue;
        }
        // With room left and the buffer merely emptied, the loop simply goes round and refills.
        if (used == 0 && produced == 0) {
            // No input left, and the decoder can make nothing more of what it has.
            if (at_ == held_ && inputEnded_) {
                Fail(ArchiveEnd::Truncated);
                break;
            }
            // Input at hand and room for output, and still nothing: the decoder is stuck.
            if (at_ < held_) {
                Fail(ArchiveEnd::Corrupt);
                break;
            }
        }
    }
    return made;
}

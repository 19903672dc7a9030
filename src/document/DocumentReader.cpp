#include "DocumentReader.h"

#include "ChunkPipeline.h"
#include "DocumentBuilder.h"
#include "Errors.h"
#include "Messages.h"
#include "PathCodec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Bytes read at a time: a whole number of fingerprint blocks, small enough to stay in the
// processor's cache between the read and the scan.
constexpr qint64 kChunk = qint64(1) << 20;
// A regular file that says it is empty and still has content (procfs, cgroupfs, debugfs) is read
// this far at most; past it the file is refused as too large.
constexpr qint64 kUnsizedFileCap = qint64(64) << 20;

DocumentRead Failure(const QString& text, int errorNumber = 0) {
    DocumentRead read;
    read.error = text;
    read.errorNumber = errorNumber;
    return read;
}

DocumentRead SystemFailure(const QString& path, int errorNumber) {
    DocumentRead read = Failure(FileOpenErrorText(path, errorNumber), errorNumber);
    if (errorNumber == ENOENT) read.kind = LoadKind::Missing;
    return read;
}

DocumentRead Cancelled() {
    DocumentRead read;
    read.cancelled = true;
    return read;
}

// One chunk buffer with the head room the builder writes a carried character into. Left
// uninitialised, and no larger than the read needs: an append of a few lines must not pay for
// clearing and faulting in a megabyte.
struct Chunk {
    explicit Chunk(qint64 room = kChunk)
        : capacity(room), storage(std::make_unique_for_overwrite<char[]>(size_t(DocumentBuilder::kHeadRoom + room))) {}
    qint64 capacity;
    std::unique_ptr<char[]> storage;
    qint64 size = 0;
    char* Data() { return storage.get() + DocumentBuilder::kHeadRoom; }
};

class FileRead {
public:
    FileRead(const QString& path, std::shared_ptr<const ByteSource> source, qint64 total,
             const DocumentReadOptions& options)
        : path_(path), source_(std::move(source)), total_(total), options_(options) {}

    bool IsCancelled() const { return options_.cancelled && options_.cancelled(); }
    void Report(qint64 done) const {
        if (options_.progress) options_.progress(done, qMax(total_, done));
    }

    // Feeds the file from builder.Size() to its end as it is now (it may have grown since it was
    // opened) into builder. *status is the builder's last answer.
    FeedEnd FeedRest(DocumentBuilder& builder, DocumentBuilder::Status* status, int* readError) {
        *status = DocumentBuilder::Status::Ok;
        if (total_ - builder.Size() >= options_.split.parallelFrom) {
            const FeedEnd end = FeedInRanges(
                builder, *source_, options_.split, options_.cancelled, [this](qint64 done) { Report(done); }, status,
                readError);
            // What the file grew by meanwhile is read on below.
            if (end != FeedEnd::Done) return end;
        }
        // Room for what is expected and a little more, read on in steps of that size if the file
        // grew meanwhile.
        Chunk chunk(qBound(qint64(64) << 10, total_ - builder.Size() + 4096, kChunk));
        for (;;) {
            if (IsCancelled()) return FeedEnd::Cancelled;
            const qint64 got = source_->ReadAt(builder.Size(), chunk.Data(), chunk.capacity);
            if (got < 0) {
                *readError = errno;
                return FeedEnd::ReadError;
            }
            if (got == 0) return FeedEnd::Done;
            *status = builder.Feed(chunk.Data(), got);
            if (*status != DocumentBuilder::Status::Ok) return FeedEnd::Builder;
            Report(builder.Size());
        }
    }

    // What a feed that ended as it did means for the read.
    std::optional<DocumentRead> FeedFailure(FeedEnd end, DocumentBuilder::Status status, int readError) {
        switch (end) {
        case FeedEnd::Done: return std::nullopt;
        case FeedEnd::Cancelled: return ::Cancelled();
        case FeedEnd::ReadError: return SystemFailure(path_, readError);
        case FeedEnd::Builder:
            if (status == DocumentBuilder::Status::TooLarge) return Failure(TooLargeErrorText());
            return std::nullopt;
        }
        return std::nullopt;
    }

    // Feeds the rest of the file into builder's new document and finishes it; nullopt when the
    // bytes turn out not to be UTF-8 after all.
    std::optional<DocumentRead> FeedNew(DocumentBuilder& builder) {
        DocumentBuilder::Status status;
        int readError = 0;
        const FeedEnd end = FeedRest(builder, &status, &readError);
        if (end == FeedEnd::Builder && status == DocumentBuilder::Status::NotUtf8) return std::nullopt;
        if (std::optional<DocumentRead> failed = FeedFailure(end, status, readError)) return *failed;
        DocumentRead read;
        read.document = builder.Finish(&status);
        if (status != DocumentBuilder::Status::Ok) return Failure(TooLargeErrorText());
        read.kind = LoadKind::Replaced;
        return read;
    }

    // A new document of the whole file.
    DocumentRead Rebuild() {
        DocumentBuilder builder(options_.limit, source_);
        builder.HideEscapes(options_.hideEscapes);
        if (options_.encoding) builder.Restart(*options_.encoding);
        if (std::optional<DocumentRead> read = FeedNew(builder)) return *read;
        // Not UTF-8 after all: the whole text reads in the encoding its bytes show, from the
        // start (which never fails).
        builder.Restart(builder.DetectedEncoding());
        if (std::optional<DocumentRead> read = FeedNew(builder)) return *read;
        return Failure(TooLargeErrorText());
    }

    // Reads bytes [from, to) of the file; false when they cannot all be had.
    bool ReadExactly(qint64 from, qint64 to, QByteArray* into) {
        into->resize(to - from);
        return source_->ReadAt(from, into->data(), to - from) == to - from;
    }

    // Whether the file's block at blockStart still holds what base loaded there.
    bool BlockMatches(const TextDocument& base, qint64 blockStart, QByteArray* bytes) {
        const DocumentView& view = base.View();
        const qint64 end = qMin(view.byteSize, blockStart + kFingerprintBlock);
        return ReadExactly(blockStart, end, bytes) &&
               base.LoadedBlockMatches(blockStart / kFingerprintBlock, bytes->constData(), bytes->size());
    }

    // The same size as base: every block compared with its fingerprint. Read, not mapped: a
    // writer may cut the file shorter at any moment, and a mapping would then fault.
    // The first block that differs, or -1 when all match; blocks between the first one and
    // options.compareFrom are trusted.
    qint64 FirstChangedBlock(const TextDocument& base) {
        const DocumentView& view = base.View();
        QByteArray first;
        if (!BlockMatches(base, 0, &first)) return 0;
        Chunk chunk;
        const qint64 from = qBound(qint64(0), options_.compareFrom, view.byteSize);
        for (qint64 at = qMax(kFingerprintBlock, from / kFingerprintBlock * kFingerprintBlock); at < view.byteSize;) {
            if (IsCancelled()) return 0;
            const qint64 want = qMin(kChunk, view.byteSize - at);
            if (source_->ReadAt(at, chunk.Data(), want) != want) return at / kFingerprintBlock;
            for (qint64 k = 0; k < want; k += kFingerprintBlock) {
                const qint64 size = qMin(kFingerprintBlock, want - k);
                if (!base.LoadedBlockMatches((at + k) / kFingerprintBlock, chunk.Data() + k, size))
                    return (at + k) / kFingerprintBlock;
            }
            at += want;
            if ((at & ((qint64(32) << 20) - 1)) == 0) Report(at);
        }
        return -1;
    }

    // The same size as base, changed from block on: base's lines before the one that holds the
    // block's first byte are kept as they are, and only the rest is indexed again.
    DocumentRead RescanFrom(const TextDocument& base, qint64 block) {
        const qint64 lines = base.LineOfByte(block * kFingerprintBlock);
        if (block == 0 || lines == 0) return Rebuild();
        DocumentBuilder builder(base, lines, source_);
        if (std::optional<DocumentRead> read = FeedNew(builder)) return *read;
        return Rebuild();
    }

    // Compares the file with base; extends base when the file continues it.
    DocumentRead Continue(const std::shared_ptr<TextDocument>& base, qint64 size) {
        const qint64 baseSize = base->ByteSize();
        const qint64 lastStart = (baseSize - 1) / kFingerprintBlock * kFingerprintBlock;
        if (size == baseSize) {
            const qint64 changed = FirstChangedBlock(*base);
            if (IsCancelled()) return ::Cancelled();
            if (changed >= 0) return RescanFrom(*base, changed);
            DocumentRead read;
            read.document = base;
            read.kind = LoadKind::Unchanged;
            return read;
        }
        QByteArray first;
        QByteArray last;
        if (!BlockMatches(*base, 0, &first) || !BlockMatches(*base, lastStart, &last)) return Rebuild();
        DocumentBuilder builder(base, source_, last);
        DocumentBuilder::Status status;
        int readError = 0;
        const FeedEnd end = FeedRest(builder, &status, &readError);
        // The new bytes end the document's claim to be UTF-8: the whole text reads otherwise.
        if (end == FeedEnd::Builder && status == DocumentBuilder::Status::NotUtf8) return Rebuild();
        if (std::optional<DocumentRead> failed = FeedFailure(end, status, readError)) return *failed;
        DocumentRead read;
        read.document = base;
        if (builder.Size() == baseSize) {
            read.kind = LoadKind::Unchanged;
        } else {
            read.kind = LoadKind::Appended;
            read.growth = builder.TakeGrowth();
        }
        return read;
    }

private:
    const QString& path_;
    std::shared_ptr<const ByteSource> source_;
    qint64 total_;
    const DocumentReadOptions& options_;
};

// Whether base was read in the encoding chosen (any, when none is).
bool ReadsAsChosen(const TextDocument& base, const std::optional<DocumentEncoding>& chosen) {
    if (!chosen) return true;
    if (*chosen == DocumentEncoding::Utf8) return base.Encoding() == DocumentEncoding::Utf8Bom;
    return base.Encoding() == *chosen;
}

// Reads fd to its end, or to one byte past kUnsizedFileCap, into *bytes. A read that would
// block (a file that hands out what a driver queued) ends what there is now. Returns 0, or the
// errno of a read that failed.
int ReadToEnd(int fd, QByteArray* bytes) {
    constexpr qint64 kStep = qint64(64) << 10;
    for (;;) {
        const qint64 have = bytes->size();
        if (have > kUnsizedFileCap) return 0;
        bytes->resize(have + kStep);
        const ssize_t got = RetryOnInterrupt([&] { return ::read(fd, bytes->data() + have, size_t(kStep)); });
        const int error = got < 0 ? errno : 0;
        bytes->resize(have + qMax<qint64>(got, 0));
        if (got > 0) continue;
        return error == EAGAIN || error == EWOULDBLOCK ? 0 : error;
    }
}

DocumentRead ReadSource(const QString& path, const std::shared_ptr<const ByteSource>& source, qint64 size,
                        const std::shared_ptr<TextDocument>& base, const DocumentReadOptions& options) {
    FileRead read(path, source, size, options);
    read.Report(0);
    if (base && base->Limit() == options.limit && DocumentBuilder::CanContinue(*base) && size >= base->ByteSize() &&
        ReadsAsChosen(*base, options.encoding) &&
        base->HidesEscapes() == (AnsiCountingFor(base->Encoding(), options.hideEscapes) != kAnsiAsText)) {
        return read.Continue(base, size);
    }
    return read.Rebuild();
}

DocumentRead ReadFile(const QString& path, const std::shared_ptr<TextDocument>& base,
                      const DocumentReadOptions& options) {
    // O_NONBLOCK: opening a FIFO that has no writer would wait for one.
    OwnedDescriptor fd(::open(PathToBytes(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsOpen()) return SystemFailure(path, errno);
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) return SystemFailure(path, errno);
    if (!S_ISREG(st.st_mode)) return Failure(NotRegularFileText(path));
    if (options.tellArchives && st.st_size > 0) {
        char head[kArchiveMagicBytes];
        const ssize_t got = RetryOnInterrupt([&] { return ::pread(fd.Get(), head, sizeof head, 0); });
        const ArchiveFormat format = got > 0 ? ArchiveFormatOf(head, got) : ArchiveFormat::None;
        if (format != ArchiveFormat::None) {
            DocumentRead read;
            read.kind = LoadKind::Unchanged;
            read.document = base;
            read.archive = format;
            return read;
        }
    }
    if (st.st_size == 0) {
        // A file that says it is empty may still have content, made as it is read (procfs,
        // cgroupfs, debugfs): read whole now, in one pass, and kept, as read again later it would
        // not match what was indexed and nothing of it could be shown.
        QByteArray bytes;
        if (const int error = ReadToEnd(fd.Get(), &bytes)) return SystemFailure(path, error);
        if (bytes.size() > kUnsizedFileCap) return Failure(TooLargeErrorText());
        const qint64 size = bytes.size();
        // All of it is at hand: a compare trusts none of it.
        DocumentReadOptions whole = options;
        whole.compareFrom = 0;
        return ReadSource(path, std::make_shared<MemorySource>(std::move(bytes)), size, base, whole);
    }
    return ReadSource(path, std::make_shared<FileSource>(std::move(fd)), st.st_size, base, options);
}

// read(), or a failed read for whatever it throws: a thread's exception must reach the window as
// an error, not end the process.
template <typename Read>
DocumentRead Guarded(const QString& path, Read read) {
    try {
        return read();
    } catch (...) {
        return ReadFailure(path, std::current_exception());
    }
}

}  // namespace

DocumentRead ReadFailure(const QString& path, const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        // The address space for the index could not be had (a low ulimit -v, say).
        return Failure(TooLargeErrorText());
    } catch (const KelmoraError& raised) {
        return Failure(raised.Message(), raised.ErrorNumber());
    } catch (const std::exception& thrown) {
        return Failure(ReadFailedText(path, QString::fromLocal8Bit(thrown.what())));
    } catch (...) {
        return Failure(ReadFailedText(path, UnknownErrorText()));
    }
}

QString NotRegularFileText(const QString& path) {
    return QStringLiteral("ファイル %1 を開けません: 通常のファイルではありません").arg(PathForDisplay(path));
}

DocumentRead ReadDocumentFile(const QString& path, const std::shared_ptr<TextDocument>& base,
                              const DocumentReadOptions& options) {
    return Guarded(path, [&] { return ReadFile(path, base, options); });
}

DocumentRead ReadDocumentSource(const QString& path, std::shared_ptr<const ByteSource> source, qint64 size,
                                const std::shared_ptr<TextDocument>& base, const DocumentReadOptions& options) {
    return Guarded(path, [&] { return ReadSource(path, source, size, base, options); });
}

DocumentRead LoadDocumentFileNow(const QString& path, const std::shared_ptr<TextDocument>& base,
                                 const DocumentReadOptions& options) {
    DocumentRead read = ReadDocumentFile(path, base, options);
    if (read.growth) {
        read.document->CommitGrowth(*read.growth);
        read.growth.reset();
    }
    return read;
}

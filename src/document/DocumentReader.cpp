#include "DocumentReader.h"

#include "DocumentBuilder.h"
#include "Errors.h"
#include "Messages.h"
#include "PathCodec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

// Bytes read at a time: a whole number of fingerprint blocks, small enough to stay in the
// processor's cache between the read and the scan.
constexpr qint64 kChunk = qint64(1) << 20;
// Chunks in flight between the reading thread and the indexing one.
constexpr int kChunksInFlight = 4;
// Beyond this many new bytes, reading and indexing run side by side on two threads.
constexpr qint64 kPipelineFrom = qint64(16) << 20;
// The reading thread scans a chunk itself only when the ring is all but full, that is when it
// would soon wait for the indexing one: the two then share the work in whatever measure their
// cores allow.
constexpr qint64 kScanWhenAhead = kChunksInFlight - 1;
// Beyond this many line breaks in a chunk, the reading thread leaves the scan to the indexing one:
// the list of breaks would cost more memory than a scan is worth.
constexpr qint64 kMaxChunkBreaks = qint64(1) << 17;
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
    // What the reading thread found in it, when it scanned it (strict UTF-8 only).
    bool scanned = false;
    Utf8ChunkScan scan;
    char* Data() { return storage.get() + DocumentBuilder::kHeadRoom; }
};

enum class FeedEnd { Done, Cancelled, ReadError, Builder };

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
        if (total_ - builder.Size() >= kPipelineFrom) return FeedBeside(builder, status, readError);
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

    // FeedRest for large files: a helper thread reads into a ring of chunks while this one
    // indexes, so a load costs about the longer of the two. Reading costs less than indexing, so
    // whenever it is ahead the reading thread also scans the chunk of strict UTF-8 it read,
    // leaving this one only to take over the breaks it found.
    FeedEnd FeedBeside(DocumentBuilder& builder, DocumentBuilder::Status* status, int* readError) {
        Ring ring;
        // The fingerprints are taken there, beside the read, so this thread only scans.
        builder.FingerprintsByCaller(true);
        ring.scannable.store(builder.ScansUtf8Chunks());
        const qint64 start = builder.Size();
        FingerprintWriter& prints = builder.Fingerprinter();
        std::thread reader([this, &ring, &prints, start] { ReadAhead(ring, start, prints); });
        // However this thread leaves (an exception of the scan, or of a callback), the reading
        // thread is stopped and joined first: destroying a thread that runs ends the process.
        struct StopReader {
            Ring& ring;
            std::thread& thread;
            ~StopReader() {
                {
                    std::lock_guard<std::mutex> lock(ring.mutex);
                    ring.stop.store(true);
                    ring.changed.notify_all();
                }
                thread.join();
            }
        };
        FeedEnd end = FeedEnd::Done;
        {
            const StopReader stopReader{ring, reader};
            for (qint64 n = 0;; ++n) {
                bool available;
                {
                    std::unique_lock<std::mutex> lock(ring.mutex);
                    ring.changed.wait(lock, [&] { return ring.finished || ring.filled > n; });
                    available = ring.filled > n;
                }
                if (!available) break;
                if (IsCancelled()) {
                    end = FeedEnd::Cancelled;
                    break;
                }
                Chunk& chunk = ring.chunks[size_t(n % kChunksInFlight)];
                *status = builder.Feed(chunk.Data(), chunk.size, chunk.scanned ? &chunk.scan : nullptr);
                ring.scannable.store(builder.ScansUtf8Chunks());
                {
                    std::lock_guard<std::mutex> lock(ring.mutex);
                    ring.consumed = n + 1;
                    ring.changed.notify_all();
                }
                if (*status != DocumentBuilder::Status::Ok) {
                    end = FeedEnd::Builder;
                    break;
                }
                Report(builder.Size());
            }
        }
        builder.FingerprintsByCaller(false);
        // What the reading thread could not finish for an exception ends the read here, where
        // the caller catches it.
        if (ring.failure) std::rethrow_exception(ring.failure);
        if (end == FeedEnd::Done && ring.printsFull) {
            *status = DocumentBuilder::Status::TooLarge;
            return FeedEnd::Builder;
        }
        if (end == FeedEnd::Done && ring.error != 0) {
            *readError = ring.error;
            return FeedEnd::ReadError;
        }
        return end;
    }

    // The chunks between FeedBeside's two threads, and what the reading one tells the other.
    struct Ring {
        std::array<Chunk, kChunksInFlight> chunks;
        std::mutex mutex;
        std::condition_variable changed;
        qint64 filled = 0;    // chunks the reader has filled
        qint64 consumed = 0;  // chunks the indexer is done with
        bool finished = false;
        std::atomic<bool> stop{false};
        // Whether the indexer takes chunks scanned on their own.
        std::atomic<bool> scannable{false};
        // How the reader ended: a read's errno, fingerprints with no room left, an exception.
        int error = 0;
        bool printsFull = false;
        std::exception_ptr failure;
    };

    // FeedBeside's reading thread: fills the ring from start on, hashing each chunk and, when
    // it is ahead, scanning it, until the file ends or the indexer stops it. Never throws: what
    // is thrown is kept in the ring for the indexer.
    void ReadAhead(Ring& ring, qint64 start, FingerprintWriter& prints) {
        try {
            qint64 at = start;
            // The file's last 16 bytes before the chunk being read, once that many have been.
            char before[16] = {};
            bool beforeKnown = false;
            for (qint64 n = 0;; ++n) {
                bool ahead;
                {
                    std::unique_lock<std::mutex> lock(ring.mutex);
                    ring.changed.wait(lock, [&] { return ring.stop.load() || n - ring.consumed < kChunksInFlight; });
                    ahead = n - ring.consumed >= kScanWhenAhead;
                }
                if (ring.stop.load()) break;
                Chunk& chunk = ring.chunks[size_t(n % kChunksInFlight)];
                const qint64 got = source_->ReadAt(at, chunk.Data(), kChunk);
                if (got <= 0) {
                    if (got < 0) ring.error = errno;
                    break;
                }
                chunk.size = got;
                at += got;
                if (!prints.Add(chunk.Data(), got)) {
                    ring.printsFull = true;
                    break;
                }
                chunk.scanned = ahead && got == kChunk && beforeKnown && ring.scannable.load() &&
                                ScanUtf8Chunk(chunk.Data(), got, before, kMaxChunkBreaks, chunk.scan);
                if (got >= 16) {
                    std::memcpy(before, chunk.Data() + got - 16, 16);
                    beforeKnown = true;
                } else {
                    // A short read, at the end the file had: the bytes before the next chunk, if the file
                    // grew meanwhile, are not all at hand.
                    beforeKnown = false;
                }
                std::lock_guard<std::mutex> lock(ring.mutex);
                ring.filled = n + 1;
                ring.changed.notify_all();
            }
        } catch (...) {
            ring.failure = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(ring.mutex);
        ring.finished = true;
        ring.changed.notify_all();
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

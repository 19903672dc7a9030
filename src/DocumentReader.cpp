#include "DocumentReader.h"

#include "DocumentBuilder.h"
#include "platform/PathCodec.h"
#include "platform/FileErrors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Chunk of the comparison with the old bytes: small enough to stay in the cache between the read
// and the compare.
constexpr qint64 kCompareChunk = qint64(512) << 10;
// Chunk of reading new bytes straight into the document.
constexpr qint64 kReadChunk = qint64(4) << 20;
// Beyond this many new bytes, reading and indexing run side by side on two threads.
constexpr qint64 kPipelineFrom = qint64(16) << 20;

struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

DocumentRead Failure(const QString& text, int errorNumber = 0) {
    DocumentRead read;
    read.error = text;
    read.errorNumber = errorNumber;
    return read;
}

DocumentRead SystemFailure(const QString& path, int errorNumber) {
    return Failure(FileOpenErrorText(path, errorNumber), errorNumber);
}

DocumentRead Cancelled() {
    DocumentRead read;
    read.cancelled = true;
    return read;
}

class FileRead {
public:
    FileRead(const QString& path, int fd, qint64 total, const DocumentReadOptions& options)
        : path_(path), fd_(fd), total_(total), options_(options) {}

    // read(2) without EINTR; -1 with errno on failure.
    qint64 ReadSome(char* into, qint64 count) {
        for (;;) {
            const ssize_t got = ::read(fd_, into, size_t(count));
            if (got >= 0) {
                done_ += got;  // for progress; a read beside the index reports what is indexed instead
                return got;
            }
            if (errno != EINTR) return -1;
        }
    }

    bool Cancelled() const { return options_.cancelled && options_.cancelled(); }

    void Report() const { ReportAt(done_); }
    void ReportAt(qint64 done) const {
        if (options_.progress) options_.progress(done, qMax(total_, done));
    }

    // Reads the rest of the file into builder. Empty on success, else the failure. When the
    // builder stops early (*status not Ok), *held tells how many bytes its storage holds, which
    // may be more than it indexed.
    std::optional<DocumentRead> ReadRest(DocumentBuilder& builder, DocumentBuilder::Status* status, qint64* held) {
        if (total_ - builder.Size() >= kPipelineFrom) return ReadRestBeside(builder, status, held);
        *status = DocumentBuilder::Status::Ok;
        *held = builder.Size();
        for (;;) {
            if (Cancelled()) return ::Cancelled();
            qint64 granted = 0;
            char* space = builder.Space(kReadChunk, &granted);
            if (space == nullptr) return Failure(TooLargeErrorText());
            const qint64 got = ReadSome(space, granted);
            if (got < 0) return SystemFailure(path_, errno);
            if (got == 0) return std::nullopt;
            *status = builder.Wrote(got);
            *held = builder.Size();
            if (*status == DocumentBuilder::Status::TooLarge) return Failure(TooLargeErrorText());
            if (*status != DocumentBuilder::Status::Ok) return std::nullopt;
            Report();
        }
    }

    // ReadRest for large files: a helper thread reads (and takes the page faults of fresh memory)
    // while this one indexes what has arrived, so a load costs about the longer of the two.
    std::optional<DocumentRead> ReadRestBeside(DocumentBuilder& builder, DocumentBuilder::Status* status,
                                               qint64* held) {
        std::mutex mutex;
        std::condition_variable arrived;
        qint64 readEnd = builder.Size();
        bool finished = false;
        bool tooLarge = false;
        int readError = 0;
        std::atomic<bool> stop{false};
        std::thread reader([&] {
            qint64 at = readEnd;
            for (;;) {
                if (stop.load()) break;
                qint64 granted = 0;
                char* space = builder.SpaceAt(at, kReadChunk, &granted);
                if (space == nullptr) {
                    tooLarge = true;
                    break;
                }
                const qint64 got = ReadSome(space, granted);
                if (got < 0) readError = errno;
                if (got <= 0) break;
                at += got;
                std::lock_guard<std::mutex> lock(mutex);
                readEnd = at;
                arrived.notify_one();
            }
            std::lock_guard<std::mutex> lock(mutex);
            finished = true;
            arrived.notify_one();
        });
        // Whatever way this function is left, the helper is stopped and waited for first.
        struct StopAndJoin {
            std::atomic<bool>& stop;
            std::thread& thread;
            void Now() {
                stop.store(true);
                if (thread.joinable()) thread.join();
            }
            ~StopAndJoin() { Now(); }
        } joiner{stop, reader};
        std::optional<DocumentRead> failure;
        *status = DocumentBuilder::Status::Ok;
        for (;;) {
            qint64 available;
            bool done;
            {
                std::unique_lock<std::mutex> lock(mutex);
                arrived.wait(lock, [&] { return finished || readEnd > builder.Size(); });
                available = readEnd;
                done = finished;
            }
            if (Cancelled()) {
                failure = ::Cancelled();
                break;
            }
            if (available > builder.Size()) {
                *status = builder.Wrote(available - builder.Size());
                if (*status == DocumentBuilder::Status::TooLarge) failure = Failure(TooLargeErrorText());
                if (*status != DocumentBuilder::Status::Ok) break;
                ReportAt(builder.Size());
            } else if (done) {
                break;
            }
        }
        joiner.Now();
        *held = readEnd;
        if (failure) return failure;
        if (*status != DocumentBuilder::Status::Ok) return std::nullopt;
        if (tooLarge) return Failure(TooLargeErrorText());
        if (readError != 0) return SystemFailure(path_, readError);
        return std::nullopt;
    }

    // A new document from prefix (bytes already in memory) and the rest of the file.
    DocumentRead Rebuild(const char* prefix, qint64 prefixSize, const char* more, qint64 moreSize) {
        DocumentBuilder builder(options_.limit);
        DocumentBuilder::Status status = builder.Append(prefix, prefixSize);
        if (status == DocumentBuilder::Status::Ok) status = builder.Append(more, moreSize);
        if (status != DocumentBuilder::Status::Ok) return Failure(TooLargeErrorText());
        qint64 held = 0;
        if (std::optional<DocumentRead> failed = ReadRest(builder, &status, &held)) return *failed;
        DocumentRead read;
        read.document = builder.Finish(&status);
        if (status != DocumentBuilder::Status::Ok) return Failure(TooLargeErrorText());
        read.kind = LoadKind::Replaced;
        return read;
    }

    // Compares the file with base from the start; extends base when the file continues it.
    DocumentRead Continue(const std::shared_ptr<TextDocument>& base) {
        const qint64 baseSize = base->ByteSize();
        const char* old = base->Bytes();
        std::unique_ptr<char[]> chunk(new char[size_t(kCompareChunk)]);
        qint64 matched = 0;
        while (matched < baseSize) {
            if (Cancelled()) return ::Cancelled();
            const qint64 got = ReadSome(chunk.get(), qMin(kCompareChunk, baseSize - matched));
            if (got < 0) return SystemFailure(path_, errno);
            if (got == 0 || std::memcmp(chunk.get(), old + matched, size_t(got)) != 0) {
                return Rebuild(old, matched, chunk.get(), got);
            }
            matched += got;
            if ((matched & ((qint64(32) << 20) - 1)) < got) Report();
        }
        DocumentBuilder builder(base);
        DocumentBuilder::Status status;
        qint64 held = 0;
        if (std::optional<DocumentRead> failed = ReadRest(builder, &status, &held)) return *failed;
        if (status == DocumentBuilder::Status::NotUtf8) {
            // The new bytes end the document's claim to be UTF-8: the whole text reads otherwise.
            return Rebuild(builder.Data(), held, nullptr, 0);
        }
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
    int fd_;
    qint64 total_;
    const DocumentReadOptions& options_;
    qint64 done_ = 0;
};

DocumentRead ReadFile(const QString& path, const std::shared_ptr<TextDocument>& base,
                      const DocumentReadOptions& options) {
    // O_NONBLOCK: opening a FIFO that has no writer would wait for one.
    Descriptor file{::open(PathToBytes(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) return SystemFailure(path, errno);
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return SystemFailure(path, errno);
    if (!S_ISREG(st.st_mode)) return Failure(NotRegularFileText(path));
    if (st.st_size > options.limit) return Failure(TooLargeErrorText());
    FileRead read(path, file.fd, st.st_size, options);
    read.Report();
    if (base && base->Limit() == options.limit && DocumentBuilder::CanContinue(*base) &&
        st.st_size >= base->ByteSize()) {
        return read.Continue(base);
    }
    return read.Rebuild(nullptr, 0, nullptr, 0);
}

}  // namespace

QString NotRegularFileText(const QString& path) {
    return QStringLiteral("ファイル %1 を開けません: 通常のファイルではありません").arg(PathForDisplay(path));
}

DocumentRead ReadDocumentFile(const QString& path, const std::shared_ptr<TextDocument>& base,
                              const DocumentReadOptions& options) {
    try {
        return ReadFile(path, base, options);
    } catch (const std::bad_alloc&) {
        // The address space for the document could not be had (a low ulimit -v, say).
        return Failure(TooLargeErrorText());
    }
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

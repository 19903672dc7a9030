#include "ArchiveUnpacker.h"

#include "Errors.h"
#include "Messages.h"
#include "OwnedDescriptor.h"
#include "PathCodec.h"
#include "ScratchFiles.h"
#include "SystemErrorText.h"

#include <QCoreApplication>
#include <QEvent>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>

namespace {

// Text bytes decoded and written at a time: a change of the archive stops the unpacking between
// two of them, and the window waits for that (bzip2, the slowest, makes 256 KiB in about 15 ms).
constexpr qint64 kOutputChunk = qint64(256) << 10;
// The free space is looked at again after this many bytes written.
constexpr qint64 kSpaceCheckEvery = qint64(8) << 20;

const QEvent::Type kUnpackedEvent = QEvent::Type(QEvent::registerEventType());
const QEvent::Type kUnpackProgressEvent = QEvent::Type(QEvent::registerEventType());

struct UnpackedEvent : QEvent {
    UnpackedEvent(qint64 number, ArchiveFormat found, UnpackResult outcome)
        : QEvent(kUnpackedEvent), ticket(number), format(found), result(std::move(outcome)) {}
    qint64 ticket;
    ArchiveFormat format;
    UnpackResult result;
};

struct UnpackProgressEvent : QEvent {
    UnpackProgressEvent(qint64 number, qint64 bytesDone, qint64 bytesTotal)
        : QEvent(kUnpackProgressEvent), ticket(number), done(bytesDone), total(bytesTotal) {}
    qint64 ticket;
    qint64 done;
    qint64 total;
};

// Writes all of bytes at fd's offset; 0, or the errno of the write that failed.
int WriteAll(int fd, const char* bytes, qint64 count) {
    while (count > 0) {
        const ssize_t wrote = RetryOnInterrupt([&] { return ::write(fd, bytes, size_t(count)); });
        if (wrote < 0) return errno;
        if (wrote == 0) return ENOSPC;
        bytes += wrote;
        count -= wrote;
    }
    return 0;
}

QString ReasonFor(ArchiveEnd end, int errorNumber) {
    switch (end) {
    case ArchiveEnd::Truncated: return ArchiveTruncatedReason();
    case ArchiveEnd::Corrupt: return ArchiveCorruptReason();
    case ArchiveEnd::TooDemanding: return ArchiveTooDemandingReason();
    case ArchiveEnd::ReadFailed: return SystemErrorText(errorNumber);
    case ArchiveEnd::Complete: break;
    }
    return {};
}

}  // namespace

UnpackResult UnpackArchive(const QString& path, int in, qint64 size, ArchiveFormat format, int out,
                           const QString& folder, const UnpackOptions& options) {
    UnpackResult result;
    const auto freeSpace = [&]() -> std::optional<qint64> {
        return options.freeSpace ? options.freeSpace(out) : FreeSpaceOf(out);
    };
    const auto noRoom = [&] {
        const std::optional<qint64> free = freeSpace();
        return free && *free < kScratchReserve;
    };
    if (noRoom()) {
        result.text = UnpackFailedText(path, ArchiveNoRoomText(folder));
        result.errorNumber = ENOSPC;
        return result;
    }
    try {
        qint64 offset = 0;
        ArchiveReader reader(format, [in, &offset](char* into, qint64 count) -> qint64 {
            const ssize_t got = RetryOnInterrupt([&] { return ::pread(in, into, size_t(count), off_t(offset)); });
            if (got > 0) offset += got;
            return got;
        });
        const auto chunk = std::make_unique_for_overwrite<char[]>(size_t(kOutputChunk));
        qint64 sinceCheck = 0;
        for (;;) {
            if (options.cancelled && options.cancelled()) {
                result.outcome = UnpackOutcome::Cancelled;
                return result;
            }
            const qint64 got = reader.Read(chunk.get(), kOutputChunk);
            if (got == 0) break;
            if (result.bytes + got > options.limit) {
                result.text = TooLargeErrorText();
                return result;
            }
            if (const int error = WriteAll(out, chunk.get(), got)) {
                // What was written stays: the room ran out, as it would a little later anyway.
                if (error == ENOSPC || error == EDQUOT) {
                    result.bytes = ::lseek(out, 0, SEEK_END);
                    result.outcome = UnpackOutcome::EndedEarly;
                    result.text = ArchiveEndedEarlyText(path, ArchiveNoRoomText(folder));
                    return result;
                }
                result.text = UnpackFailedText(path, SystemErrorText(error));
                result.errorNumber = error;
                return result;
            }
            result.bytes += got;
            sinceCheck += got;
            if (options.progress) options.progress(reader.Consumed(), size);
            if (sinceCheck >= kSpaceCheckEvery) {
                sinceCheck = 0;
                if (noRoom()) {
                    result.outcome = UnpackOutcome::EndedEarly;
                    result.text = ArchiveEndedEarlyText(path, ArchiveNoRoomText(folder));
                    return result;
                }
            }
        }
        if (reader.End() == ArchiveEnd::Complete) {
            result.outcome = UnpackOutcome::Whole;
        } else {
            result.outcome = UnpackOutcome::EndedEarly;
            result.text = ArchiveEndedEarlyText(path, ReasonFor(reader.End(), reader.ErrorNumber()));
        }
        return result;
    } catch (const std::bad_alloc&) {
        result.outcome = UnpackOutcome::Failed;
        result.text = TooLargeErrorText();
        return result;
    }
}

ArchiveUnpacker::ArchiveUnpacker(QObject* parent) : QObject(parent), limit_(DocumentLimit()) {}

ArchiveUnpacker::~ArchiveUnpacker() {
    Release();
}

void ArchiveUnpacker::Stop() {
    ++latest_;
    if (worker_.joinable()) worker_.join();
}

void ArchiveUnpacker::Release() {
    Stop();
    if (!scratchPath_.isEmpty()) ::unlink(PathToBytes(scratchPath_).constData());
    scratchPath_.clear();
    state_ = State::None;
    format_ = ArchiveFormat::None;
    result_ = UnpackResult();
}

QString ArchiveUnpacker::Note() const {
    return state_ == State::Ready && result_.outcome == UnpackOutcome::EndedEarly ? result_.text : QString();
}

std::optional<ReadTarget> ArchiveUnpacker::KnownTarget(const QString& path, const FileSignature& seen) {
    if (state_ != State::None && path == path_ && seen == seen_) return Target(path, seen);
    Release();
    return ReadTarget{path, seen.size, ArchiveFormat::None};
}

std::optional<ReadTarget> ArchiveUnpacker::Target(const QString& path, const FileSignature& seen) {
    if (state_ != State::None && path == path_ && seen == seen_) {
        switch (state_) {
        case State::Unpacking: return std::nullopt;
        case State::Ready: return ReadTarget{scratchPath_, result_.bytes, format_};
        case State::Plain:
            // Once: a load told an archive by bytes this look did not find looks again.
            Release();
            return ReadTarget{path, seen.size, ArchiveFormat::None};
        case State::Failed: {
            const UnpackResult failed = result_;
            Release();
            throw KelmoraError(failed.text, failed.errorNumber);
        }
        case State::None: break;
        }
    }
    // Another file, or this one changed: its old text goes before anything of the new one is made.
    Release();
    // Made here, where its failure is the caller's to report; the runtime folder is memory, so
    // this never waits on a slow mount as an open of the watched file would.
    const QString folder = ScratchFolder();
    std::optional<ScratchFile> scratch = CreateScratchFile(folder);
    if (!scratch) {
        const int error = errno;
        throw KelmoraError(ScratchFileErrorText(folder, error), error);
    }
    scratchPath_ = scratch->path;
    path_ = path;
    seen_ = seen;
    format_ = ArchiveFormat::None;
    state_ = State::Unpacking;
    const qint64 ticket = ++latest_;
    UnpackOptions options;
    options.limit = limit_;
    options.freeSpace = freeSpace_;
    options.cancelled = [this, ticket] { return latest_.load() != ticket; };
    // The open and the look at the first bytes run with the unpacking, off the GUI thread: on a
    // mount that answers one request at a time they wait behind any read under way.
    worker_ = std::thread([this, ticket, options, path, folder,
                           output = std::make_shared<OwnedDescriptor>(std::move(scratch->fd))]() mutable {
        UnpackResult result;
        // O_NONBLOCK: a FIFO without a writer would hold the unpacking; the load reports what it is.
        OwnedDescriptor in(::open(PathToBytes(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st {};
        char head[kArchiveMagicBytes];
        ArchiveFormat format = ArchiveFormat::None;
        if (in.IsOpen() && ::fstat(in.Get(), &st) == 0 && S_ISREG(st.st_mode)) {
            const ssize_t got = RetryOnInterrupt([&] { return ::pread(in.Get(), head, sizeof head, 0); });
            if (got > 0) format = ArchiveFormatOf(head, got);
        }
        if (format == ArchiveFormat::None) {
            // No archive (or none to open): the file is read as it is.
            result.outcome = UnpackOutcome::Plain;
            handover_.Post(this, new UnpackedEvent(ticket, ArchiveFormat::None, std::move(result)));
            return;
        }
        // A regular file again after the open: reads need no O_NONBLOCK, and a short read must not
        // end the archive early.
        ::fcntl(in.Get(), F_SETFL, ::fcntl(in.Get(), F_GETFL) & ~O_NONBLOCK);
        auto lastReport = std::chrono::steady_clock::now();
        options.progress = [this, ticket, &lastReport](qint64 done, qint64 total) {
            const auto now = std::chrono::steady_clock::now();
            if (now - lastReport < std::chrono::milliseconds(100)) return;
            lastReport = now;
            handover_.Post(this, new UnpackProgressEvent(ticket, done, total));
        };
        result = UnpackArchive(path, in.Get(), qint64(st.st_size), format, output->Get(), folder, options);
        if (result.outcome == UnpackOutcome::Cancelled) return;
        if (!output->Close() && result.outcome != UnpackOutcome::Failed) {
            const int error = errno;
            result.outcome = UnpackOutcome::Failed;
            result.text = UnpackFailedText(path, SystemErrorText(error));
            result.errorNumber = error;
        }
        handover_.Post(this, new UnpackedEvent(ticket, format, std::move(result)));
    });
    return std::nullopt;
}

bool ArchiveUnpacker::event(QEvent* e) {
    // Before the event is read at all, its type included.
    handover_.Received();
    if (e->type() == kUnpackProgressEvent) {
        const auto* report = static_cast<const UnpackProgressEvent*>(e);
        if (report->ticket == latest_.load() && state_ == State::Unpacking) emit Progress(report->done, report->total);
        return true;
    }
    if (e->type() == kUnpackedEvent) {
        const auto* done = static_cast<const UnpackedEvent*>(e);
        if (done->ticket != latest_.load() || state_ != State::Unpacking) return true;
        if (worker_.joinable()) worker_.join();
        result_ = done->result;
        format_ = done->format;
        if (result_.outcome == UnpackOutcome::Plain) {
            // No archive after all: no text of its own to keep.
            ::unlink(PathToBytes(scratchPath_).constData());
            scratchPath_.clear();
            state_ = State::Plain;
        } else if (result_.outcome == UnpackOutcome::Failed) {
            // Nothing of a refused archive is kept.
            ::unlink(PathToBytes(scratchPath_).constData());
            scratchPath_.clear();
            state_ = State::Failed;
        } else {
            state_ = State::Ready;
        }
        emit Unpacked();
        return true;
    }
    return QObject::event(e);
}

#pragma once

#include "ArchiveReader.h"
#include "DocumentLimit.h"
#include "EventHandover.h"
#include "FileSignature.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

// Free bytes a scratch file leaves on its file system: a runtime folder is memory (tmpfs), and the
// desktop needs room there too.
inline constexpr qint64 kScratchReserve = qint64(64) << 20;

// How one unpacking of an archive ended.
enum class UnpackOutcome {
    Whole,       // all of the text
    EndedEarly,  // what came before the archive ended early, was damaged or the room ran out
    Failed,      // nothing to show: see the error
    Cancelled,
    Plain,  // the file is no archive: read as it is
};

struct UnpackResult {
    UnpackOutcome outcome = UnpackOutcome::Failed;
    // The bytes of text written.
    qint64 bytes = 0;
    // EndedEarly: the note for the status bar; Failed: the message for the user (raise it as a
    // KelmoraError), with the errno behind it.
    QString text;
    int errorNumber = 0;
};

struct UnpackOptions {
    // The most bytes of text an archive may unpack to: past it the archive is refused as too
    // large, so an archive of a few kilobytes cannot fill the folder with gigabytes.
    qint64 limit = DocumentLimit();
    // Polled between chunks; true stops the unpacking.
    std::function<bool()> cancelled;
    // Told the compressed bytes taken so far and the archive's size, between chunks.
    std::function<void(qint64 done, qint64 total)> progress;
    // The free bytes on the file system of the scratch file (FreeSpaceOf unless set, for tests).
    std::function<std::optional<qint64>(int fd)> freeSpace;
};

// Unpacks the archive at path, open as in (format, size bytes), into out, a new scratch file in
// folder. Before writing, and after each few megabytes, checks that kScratchReserve stays free
// there: with no room from the start it fails, later it ends early with what fits. Never throws.
// Costs a read of the archive, its decoding and a write of its text, in megabyte chunks.
UnpackResult UnpackArchive(const QString& path, int in, qint64 size, ArchiveFormat format, int out,
                           const QString& folder, const UnpackOptions& options);

// What a load reads for the watched file.
struct ReadTarget {
    // The file itself, or the scratch file holding its unpacked text.
    QString path;
    // That file's size.
    qint64 size = 0;
    // The archive's format when path is its unpacked text; None for the file itself.
    ArchiveFormat format = ArchiveFormat::None;
};

// The watched file's unpacked text when the file is an archive (gzip, xz, bzip2, zstd, told by
// its content): a scratch file of its own (ScratchFolder), made off the GUI thread and read by
// loads in the archive's stead. One archive at a time; the scratch file is removed as soon as it
// is no longer the text of the watched archive: when the archive changes (before the next one is
// made), when another file is watched, and when this object goes. Lives on one thread (the GUI
// thread), where its signals arrive.
class ArchiveUnpacker : public QObject {
    Q_OBJECT

public:
    explicit ArchiveUnpacker(QObject* parent = nullptr);
    // Stops an unpacking under way and removes the scratch file.
    ~ArchiveUnpacker() override;

    // The limit on the unpacked text (DocumentLimit() unless set, for tests).
    void SetLimit(qint64 limit) { limit_ = limit; }
    // How free space is told (FreeSpaceOf unless set, for tests).
    void SetFreeSpace(std::function<std::optional<qint64>(int fd)> freeSpace) { freeSpace_ = std::move(freeSpace); }

    // What to read for the file at path, as seen (its signature at this look):
    // - nullopt for a file not looked at yet: the earlier scratch file is removed, a new one made,
    //   and path is opened and its first bytes read off this thread, then unpacked when they are
    //   an archive's; Unpacked follows, also when they are not;
    // - nullopt while that look or unpacking is under way;
    // - the file itself, once, when its first bytes were no archive (or it could not be opened, or
    //   is no regular file: the load reports that), its scratch file removed;
    // - the scratch file when it holds the text of this archive as seen.
    // Throws KelmoraError when the last unpacking of this archive as seen failed (once: the next
    // call tries again), or when no scratch file can be made. Never reads path on this thread.
    std::optional<ReadTarget> Target(const QString& path, const FileSignature& seen);
    // As Target, without reading path: the archive's text (or nullopt, or the failure) while seen
    // is the archive being or already unpacked; otherwise path itself, as plain text, any earlier
    // scratch file removed. The load then tells an archive by its first bytes off this thread
    // (DocumentReadOptions::tellArchives), and Target starts on it. O(1).
    std::optional<ReadTarget> KnownTarget(const QString& path, const FileSignature& seen);
    // Stops any unpacking and removes the scratch file: no archive is watched any more.
    void Release();

    // The note for the status bar on the text Target gave last (the archive ended early, with the
    // path and the reason), or empty.
    QString Note() const;
    // The scratch file, while there is one (made or being made); empty otherwise.
    QString ScratchPath() const { return scratchPath_; }
    bool IsUnpacking() const { return state_ == State::Unpacking; }
    // The archive's format while Target gives its unpacked text; None otherwise.
    ArchiveFormat Format() const { return state_ == State::Ready ? format_ : ArchiveFormat::None; }

signals:
    // Compressed bytes taken of the archive's size, now and then while it is unpacked.
    void Progress(qint64 done, qint64 total);
    // The unpacking started by Target has ended: call Target again for what to read.
    void Unpacked();

protected:
    bool event(QEvent* e) override;

private:
    enum class State { None, Unpacking, Ready, Plain, Failed };
    // Stops the worker and waits for it (at most a chunk of work).
    void Stop();

    qint64 limit_;
    std::function<std::optional<qint64>(int fd)> freeSpace_;
    State state_ = State::None;
    QString path_;
    FileSignature seen_;
    ArchiveFormat format_ = ArchiveFormat::None;
    QString scratchPath_;
    UnpackResult result_;
    std::atomic<qint64> latest_{0};
    EventHandover handover_;
    std::thread worker_;
};

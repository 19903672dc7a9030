#include "ChangeNotifier.h"

#include "ChangeCoalescer.h"
#include "OwnedDescriptor.h"
#include "PathCodec.h"

#include <QSocketNotifier>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr int CheckGapMs = 20;
// 25 screens a second for a writer that never pauses.
constexpr int StormGapMs = 40;

// A change of the file's bytes, times or permissions, and its going away.
constexpr std::uint32_t FileEvents = IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;
// An entry created, removed or renamed in the folder (re-creation, a rename over the file), and
// the folder's own going away.
constexpr std::uint32_t FolderEvents =
    IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

std::optional<FileIdentity> IdentityOf(const QByteArray& path) {
    struct stat info {};
    if (::stat(path.constData(), &info) != 0) return std::nullopt;
    return FileIdentity{std::uint64_t(info.st_dev), std::uint64_t(info.st_ino)};
}

}  // namespace

ChangeNotifier::ChangeNotifier(QObject* parent) : ChangeNotifier(parent, nullptr) {}

ChangeNotifier::ChangeNotifier(QObject* parent, std::unique_ptr<GapClock> clock)
    : QObject(parent),
      inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      coalescer_(new ChangeCoalescer(CheckGapMs, StormGapMs, this, std::move(clock))),
      addPath_([](int inotify, const QByteArray& path, std::uint32_t mask) {
          return ::inotify_add_watch(inotify, path.constData(), mask);
      }) {
    if (inotify_ >= 0) {
        readable_ = new QSocketNotifier(inotify_, QSocketNotifier::Read, this);
        connect(readable_, &QSocketNotifier::activated, this, &ChangeNotifier::Readable);
    }
    coalescer_->SetCollect([this] { return Drain(); });
    connect(coalescer_, &ChangeCoalescer::Check, this, &ChangeNotifier::Changed);
    connect(coalescer_, &ChangeCoalescer::Listen, this, [this] {
        if (readable_) readable_->setEnabled(true);
    });
}

ChangeNotifier::~ChangeNotifier() {
    delete readable_;
    if (inotify_ >= 0) ::close(inotify_);
}

void ChangeNotifier::SetAddPath(AddPath addPath) {
    addPath_ = std::move(addPath);
    // What is watched now is watched again the new way.
    const QString path = path_;
    Stop();
    Watch(path);
}

void ChangeNotifier::Watch(const QString& path) {
    if (path != path_) {
        Clear();
        path_ = path;
        if (path.isEmpty() || inotify_ < 0) return;
        file_ = PathToBytes(path);
        const qsizetype slash = file_.lastIndexOf('/');
        if (slash < 0) return;
        folder_ = slash == 0 ? QByteArray("/") : file_.left(slash);
        name_ = file_.mid(slash + 1);
        folderWatch_ = addPath_(inotify_, folder_, FolderEvents);
    }
    if (file_.isEmpty()) return;
    ArmFile(IdentityOf(file_));
}

void ChangeNotifier::Seen(const std::optional<FileIdentity>& identity) {
    if (file_.isEmpty()) return;
    if (identity && fileWatch_ >= 0 && *identity == armed_) return;
    if (!identity && fileWatch_ < 0) return;
    ArmFile(identity);
}

void ChangeNotifier::ArmFile(const std::optional<FileIdentity>& identity) {
    if (identity && fileWatch_ >= 0 && *identity == armed_) return;
    // The watch follows the file, not the name: after a rename over it, or a deletion, it is on
    // a file that is no longer the watched one.
    DropFileWatch();
    if (!identity) return;  // the folder's watch reports its return
    armed_ = *identity;
    fileWatch_ = addPath_(inotify_, file_, FileEvents);
}

void ChangeNotifier::DropFileWatch() {
    if (fileWatch_ >= 0) ::inotify_rm_watch(inotify_, fileWatch_);
    fileWatch_ = -1;
}

void ChangeNotifier::Readable() {
    if (Drain()) coalescer_->Notify();
    // While a gap runs, what comes is collected at its end: no wake-up for each write of a storm.
    readable_->setEnabled(coalescer_->Listening());
}

bool ChangeNotifier::Drain() {
    if (inotify_ < 0) return false;
    bool relevant = false;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t got = RetryOnInterrupt([&] { return ::read(inotify_, buffer, sizeof buffer); });
        if (got <= 0) break;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof event;
            at += ssize_t(sizeof event) + event.len;
            // The queue overflowed: anything may have happened.
            if (event.mask & IN_Q_OVERFLOW) {
                relevant = true;
            } else if (event.wd == fileWatch_) {
                relevant = true;
                if (event.mask & IN_IGNORED) fileWatch_ = -1;  // the file is gone, and its watch
            } else if (event.wd == folderWatch_) {
                if (event.mask & IN_IGNORED) folderWatch_ = -1;
                // Another entry of the folder is no business of ours; the folder's own fate is.
                relevant =
                    relevant || event.len == 0 || QByteArray(name, qsizetype(::strnlen(name, event.len))) == name_;
            }
        }
    }
    return relevant;
}

void ChangeNotifier::Report() {
    coalescer_->Notify();
}

void ChangeNotifier::Stop() {
    Clear();
    path_.clear();
}

void ChangeNotifier::Clear() {
    coalescer_->Cancel();
    DropFileWatch();
    if (folderWatch_ >= 0) ::inotify_rm_watch(inotify_, folderWatch_);
    folderWatch_ = -1;
    file_.clear();
    folder_.clear();
    name_.clear();
    armed_ = {};
    if (readable_) readable_->setEnabled(true);
}

bool ChangeNotifier::Watching() const {
    return fileWatch_ >= 0 || folderWatch_ >= 0;
}

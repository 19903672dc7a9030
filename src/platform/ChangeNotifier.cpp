#include "ChangeNotifier.h"

#include "ChangeCoalescer.h"
#include "PathCodec.h"
#include "PathParts.h"

#include <QFile>

#include <sys/stat.h>

namespace {

constexpr int CheckGapMs = 20;

// The watcher takes names as Qt encodes them; a name whose bytes are not UTF-8 would be watched
// under another name, so it is not watched at all and polling alone serves it.
QString SystemPath(const QString& path) {
    const QByteArray bytes = PathToBytes(path);
    const QString decoded = QFile::decodeName(bytes);
    return QFile::encodeName(decoded) == bytes ? decoded : QString();
}

bool Identity(const QString& systemPath, std::uint64_t& device, std::uint64_t& inode) {
    struct stat info {};
    if (::stat(QFile::encodeName(systemPath).constData(), &info) != 0) return false;
    device = std::uint64_t(info.st_dev);
    inode = std::uint64_t(info.st_ino);
    return true;
}

}  // namespace

ChangeNotifier::ChangeNotifier(QObject* parent)
    : QObject(parent),
      watcher_(new QFileSystemWatcher(this)),
      coalescer_(new ChangeCoalescer(CheckGapMs, this)),
      addPath_([](QFileSystemWatcher& watcher, const QString& path) { return watcher.addPath(path); }) {
    connect(watcher_, &QFileSystemWatcher::fileChanged, coalescer_, &ChangeCoalescer::Notify);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, coalescer_, &ChangeCoalescer::Notify);
    connect(coalescer_, &ChangeCoalescer::Check, this, &ChangeNotifier::Changed);
}

ChangeNotifier::~ChangeNotifier() = default;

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
        if (path.isEmpty()) return;
        const QString file = SystemPath(path);
        if (file.isEmpty()) return;
        filePath_ = file;
        const QString folder = FolderPart(file);
        folderPath_ = folder.size() > 1 && folder.endsWith(u'/') ? folder.chopped(1) : folder;
        if (!folderPath_.isEmpty()) Arm(folderPath_, true);
    }
    if (filePath_.isEmpty()) return;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    const bool exists = Identity(filePath_, device, inode);
    if (fileArmed_ && exists && device == device_ && inode == inode_ && watcher_->files().contains(filePath_)) return;
    // The watch follows the file, not the name: after a rename over it, or a deletion, it is on
    // a file that is no longer the watched one.
    if (watcher_->files().contains(filePath_)) watcher_->removePath(filePath_);
    fileArmed_ = false;
    if (!exists) return;  // the folder's watch reports its return
    device_ = device;
    inode_ = inode;
    Arm(filePath_, false);
}

void ChangeNotifier::Arm(const QString& systemPath, bool folder) {
    const bool added = addPath_(*watcher_, systemPath);
    if (!folder) fileArmed_ = added;
}

void ChangeNotifier::Stop() {
    Clear();
    path_.clear();
}

void ChangeNotifier::Clear() {
    coalescer_->Cancel();
    const QStringList watched = watcher_->files() + watcher_->directories();
    if (!watched.isEmpty()) watcher_->removePaths(watched);
    filePath_.clear();
    folderPath_.clear();
    fileArmed_ = false;
}

bool ChangeNotifier::Watching() const {
    return !watcher_->files().isEmpty() || !watcher_->directories().isEmpty();
}

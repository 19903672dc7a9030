#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class ChangeCoalescer;
class GapClock;
class QSocketNotifier;

// The identity of a file on disk: which file stands under a name.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The system's change notification (inotify) on one file and on the folder it is in, so that
// writes, re-creation and a rename over the file are all reported; the folder's events about
// other entries are not. Changed is emitted at most once per 20 ms (40 ms once a storm has gone
// on for 80 ms), and after the last notification of a storm; during a storm the notification is
// read once a gap, not once per write (see ChangeCoalescer). When the system refuses a watch (its
// watch limit, a file system without notification) nothing is said: Watching() turns false and
// the caller's polling carries on alone.
class ChangeNotifier : public QObject {
    Q_OBJECT

public:
    // How a path is put under watch: inotify_add_watch's arguments, and its result (a watch
    // descriptor, or -1 when the system refuses). A test gives one that fails.
    using AddPath = std::function<int(int inotify, const QByteArray& path, std::uint32_t mask)>;

    // Gaps between checks are measured by the steady clock.
    explicit ChangeNotifier(QObject* parent = nullptr);
    // Gaps between checks are measured by clock (a test gives one it moves by hand).
    ChangeNotifier(QObject* parent, std::unique_ptr<GapClock> clock);
    ~ChangeNotifier() override;

    // Watches path (a program path, see PathCodec) and its folder, instead of what was watched
    // before; an empty path watches nothing. Called again for the same path it only re-arms the
    // file's watch when another file now stands under the name (re-created, renamed over), which
    // costs one stat().
    void Watch(const QString& path);
    // A check found identity under the watched path (nullopt: nothing there): the file's watch is
    // re-armed when it is on another file, or on none. Costs nothing when it is on that file.
    void Seen(const std::optional<FileIdentity>& identity);
    // Watches nothing; a notification still waiting is dropped.
    void Stop();
    // The path given to Watch (empty after Stop).
    const QString& Path() const { return path_; }
    // True when at least the folder or the file is watched by the system.
    bool Watching() const;

    // Puts what is watched under watch again through addPath, and anything watched later.
    void SetAddPath(AddPath addPath);

    // A change found some other way (bytes read back that no longer match): Changed follows at
    // the pace of the system's notifications and shares it, so however often a file changes
    // under its reader, it is checked no more often than its writes would be. Works watched or not.
    void Report();

signals:
    void Changed();

private:
    // Puts the file's watch on identity, the file under the name now (nullopt: none).
    void ArmFile(const std::optional<FileIdentity>& identity);
    void DropFileWatch();
    // Reads every event queued; true when one is about the watched file or its folder.
    bool Drain();
    void Readable();
    void Clear();

    int inotify_ = -1;
    QSocketNotifier* readable_ = nullptr;
    ChangeCoalescer* coalescer_ = nullptr;
    AddPath addPath_;
    QString path_;
    QByteArray file_;  // as the system names them
    QByteArray folder_;
    QByteArray name_;  // the file's name within the folder
    int fileWatch_ = -1;
    int folderWatch_ = -1;
    // The file the watch is on, to tell when another file has taken its name.
    FileIdentity armed_;
};

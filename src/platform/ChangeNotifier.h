#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class ChangeCoalescer;

// The system's change notification (inotify, through QFileSystemWatcher) on one file and on the
// folder it is in, so that writes, re-creation and a rename over the file are all reported.
// Changed is emitted at most once per 20 ms, and after the last notification of a storm.
// When the system refuses a watch (its watch limit, a file system without notification) nothing
// is said: Watching() turns false and the caller's polling carries on alone.
class ChangeNotifier : public QObject {
    Q_OBJECT

public:
    // How a path is put under watch; true when the system accepted it. A test gives one that fails.
    using AddPath = std::function<bool(QFileSystemWatcher& watcher, const QString& path)>;

    explicit ChangeNotifier(QObject* parent = nullptr);
    ~ChangeNotifier() override;

    // Watches path (a program path, see PathCodec) and its folder, instead of what was watched
    // before; an empty path watches nothing. Called again for the same path it only re-arms the
    // file's watch when another file now stands under the name (re-created, renamed over), which
    // costs one stat(); callers do so after each check.
    void Watch(const QString& path);
    // Watches nothing; a notification still waiting is dropped.
    void Stop();
    // True when at least the folder or the file is watched by the system.
    bool Watching() const;

    // Puts what is watched under watch again through addPath, and anything watched later.
    void SetAddPath(AddPath addPath);

signals:
    void Changed();

private:
    void Arm(const QString& systemPath, bool folder);
    void Clear();

    QFileSystemWatcher* watcher_ = nullptr;
    ChangeCoalescer* coalescer_ = nullptr;
    AddPath addPath_;
    QString path_;
    QString filePath_;  // as the watcher knows them
    QString folderPath_;
    // The file the watch is on, to tell when another file has taken its name.
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    bool fileArmed_ = false;
};

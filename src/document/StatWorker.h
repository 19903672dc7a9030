#pragma once

#include "FileSignature.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Looks at a file (StatWatchedFile) off the GUI thread, one look at a time, so a mount that answers
// one request at a time, or not at all for a while, never holds the window: a stat queued behind a
// slow read waits on a thread of its own. Lives on the thread that asks (the GUI thread), where
// Looked arrives.
class StatWorker : public QObject {
    Q_OBJECT

public:
    // How a look is made; run on the look's own thread.
    using Stat = std::function<std::optional<FileStatus>(const QString& path)>;

    explicit StatWorker(QObject* parent = nullptr);
    // Never waits for a look under way: a stat stuck on a hung mount would hold the window's close.
    // Its thread ends on its own whenever the stat returns, and its result goes nowhere.
    ~StatWorker() override;

    // Replaces StatWatchedFile, for tests. Takes effect from the next look.
    void SetStat(Stat stat) { stat_ = std::move(stat); }

    // Starts a look at path, unless one is out: false then, and nothing is started or queued.
    // Returns at once; Looked follows.
    bool Look(const QString& path);
    // Whether a look is out, its Looked still to come.
    bool Looking() const { return looking_; }
    // Drops the look that is out, if any: no Looked comes for it, and the next Look starts at once
    // (the dropped look's thread, should it still wait on the file, ends on its own).
    void Drop();

signals:
    // The look at path found status (nullopt: missing, as StatWatchedFile tells).
    void Looked(const QString& path, const std::optional<FileStatus>& status);

protected:
    bool event(QEvent* e) override;

private:
    struct Shared;
    Stat stat_;
    std::shared_ptr<Shared> shared_;
    quint64 ticket_ = 0;
    bool looking_ = false;
};

#include "StatWorker.h"

#include "EventHandover.h"

#include <QEvent>

#include <mutex>
#include <thread>

namespace {

const QEvent::Type kLookedEvent = QEvent::Type(QEvent::registerEventType());

struct LookedEvent : QEvent {
    LookedEvent(quint64 number, QString where, std::optional<FileStatus> found)
        : QEvent(kLookedEvent), ticket(number), path(std::move(where)), status(std::move(found)) {}
    quint64 ticket;
    QString path;
    std::optional<FileStatus> status;
};

}  // namespace

// What a look's thread shares with the worker, which may be gone by the time the stat returns: the
// receiver is cleared under the lock, so a post never reaches a deleted object (and Qt drops the
// events already posted to it with it).
struct StatWorker::Shared {
    std::mutex mutex;
    StatWorker* receiver = nullptr;
    EventHandover handover;
};

StatWorker::StatWorker(QObject* parent) : QObject(parent), stat_(StatWatchedFile), shared_(std::make_shared<Shared>()) {
    shared_->receiver = this;
}

StatWorker::~StatWorker() {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->receiver = nullptr;
}

bool StatWorker::Look(const QString& path) {
    if (looking_) return false;
    const quint64 ticket = ++ticket_;
    // A thread of its own for each look, detached: one that a hung mount holds must not hold the
    // next look after a drop, nor the window's close. A look is one stat a tick; a thread's start
    // is a small part of it.
    std::thread([shared = shared_, stat = stat_, ticket, path] {
        std::optional<FileStatus> status = stat(path);
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (shared->receiver) shared->handover.Post(shared->receiver, new LookedEvent(ticket, path, std::move(status)));
    }).detach();
    // Only once the thread runs: one that could not be started leaves no look out for ever.
    looking_ = true;
    return true;
}

void StatWorker::Drop() {
    ++ticket_;
    looking_ = false;
}

bool StatWorker::event(QEvent* e) {
    // Before the event is read at all, its type included.
    shared_->handover.Received();
    if (e->type() != kLookedEvent) return QObject::event(e);
    const auto* looked = static_cast<const LookedEvent*>(e);
    if (looked->ticket != ticket_ || !looking_) return true;
    looking_ = false;
    emit Looked(looked->path, looked->status);
    return true;
}

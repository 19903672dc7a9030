/*
 * Runs copy requests on one worker thread and hands results and progress back as events to the
 * copier's own thread. Start bumps the atomic ticket counter latest_ and parks the request in
 * next_ under mutex_; Work takes it, sets busy_, and copies with a cancel check that compares its
 * ticket against latest_. Any later bump, from a new Start, from Cancel or from the destructor,
 * stops that copy at its next check, and event() drops whatever carries an older ticket. Cancel
 * and the destructor use busy_ and idle_ to wait until the worker lets go of its request.
 */
#include "DocumentCopier.h"

#include <QEvent>

#include <chrono>

namespace {

// What the worker hands over travels in events of its own, as the loader's does: the event queue
// passes each one over under its lock, and the worker keeps nothing that refers to it afterwards.
const QEvent::Type kDeliverEvent = QEvent::Type(QEvent::registerEventType());
const QEvent::Type kProgressEvent = QEvent::Type(QEvent::registerEventType());

struct DeliverEvent : QEvent {
    explicit DeliverEvent(CopyResult copied) : QEvent(kDeliverEvent), result(std::move(copied)) {}
    CopyResult result;
};

struct ProgressEvent : QEvent {
    ProgressEvent(qint64 number, qint64 bytesDone, qint64 bytesTotal)
        : QEvent(kProgressEvent), ticket(number), done(bytesDone), total(bytesTotal) {}
    qint64 ticket;
    qint64 done;
    qint64 total;
};

}  // namespace

CopiedText CopyRequested(const CopyRequest& request, const CopyControl& control) {
    if (request.rows) return CopyRowsText(*request.snapshot, *request.rows, control);
    return CopyText(*request.snapshot, request.from, request.to, control);
}

DocumentCopier::DocumentCopier(QObject* parent) : QObject(parent) {
    qRegisterMetaType<CopyResult>();
    worker_ = std::thread([this] { Work(); });
}

DocumentCopier::~DocumentCopier() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        next_.reset();
    }
    // Outside the lock, this makes the running copy's cancelled() true, so the join below waits
    // for at most one chunk.
    ++latest_;
    wake_.notify_one();
    worker_.join();
}

qint64 DocumentCopier::Start(CopyRequest request) {
    const qint64 ticket = ++latest_;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Replaces any request the worker has not picked up yet; one already running sees latest_
        // move past its ticket and stops.
        next_.emplace(ticket, std::move(request));
    }
    copying_ = true;
    wake_.notify_one();
    return ticket;
}

void DocumentCopier::Cancel() {
    // Bumped first, so a copy under way stops at its next check and none of its results or reports
    // get through event().
    ++latest_;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        next_.reset();
        // This waits only for a request the worker has already taken; one still in next_ is simply
        // dropped by the reset above.
        idle_.wait(lock, [this] { return !busy_; });
    }
    copying_ = false;
}

void DocumentCopier::Work() {
    for (;;) {
        qint64 ticket = 0;
        CopyResult result;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || next_.has_value(); });
            if (stopping_) return;
            ticket = next_->first;
            result.request = std::move(next_->second);
            next_.reset();
            busy_ = true;
        }
        CopyControl control;
        control.limit = result.request.limit;
        control.cancelled = [this, ticket] { return latest_.load() != ticket; };
        auto lastReport = std::chrono::steady_clock::now();
        // lastReport lives for this iteration and the copy runs synchronously below, so the
        // captured reference stays valid for every call.
        control.progress = [this, ticket, &lastReport](qint64 done, qint64 total) {
            // A few reports a second are enough for a status bar.
            const auto now = std::chrono::steady_clock::now();
            if (now - lastReport < std::chrono::milliseconds(100)) return;
            lastReport = now;
            handover_.Post(this, new ProgressEvent(ticket, done, total));
        };
        result.ticket = ticket;
        result.text = CopyRequested(result.request, control);
        // Checked again after the copy, because a Start or Cancel may land after its last cancel
        // check.
        const bool dropped = result.text.outcome == CopyOutcome::Cancelled || latest_.load() != ticket;
        if (dropped)
            result = CopyResult();
        else
            handover_.Post(this, new DeliverEvent(std::move(result)));
        std::lock_guard<std::mutex> lock(mutex_);
        busy_ = false;
        idle_.notify_all();
    }
}

bool DocumentCopier::event(QEvent* e) {
    // Before the event is read at all, its type included.
    handover_.Received();
    if (e->type() == kDeliverEvent) {
        auto* delivered = static_cast<DeliverEvent*>(e);
        // A newer request exists, or this one was cancelled: the window no longer asks for it.
        if (delivered->result.ticket != latest_.load()) return true;
        copying_ = false;
        emit Finished(delivered->result);
        return true;
    }
    if (e->type() == kProgressEvent) {
        const auto* report = static_cast<const ProgressEvent*>(e);
        if (report->ticket == latest_.load()) emit Progress(report->ticket, report->done, report->total);
        return true;
    }
    return QObject::event(e);
}

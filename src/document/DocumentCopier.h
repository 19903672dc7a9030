#pragma once

#include "DocumentCopy.h"
#include "EventHandover.h"

#include <QMetaType>
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// One copy to make off the GUI thread: the text between two character offsets of a snapshot, or
// of rows of a filter's lines (rows).
struct CopyRequest {
    // Made on the document's thread when the request is made.
    std::shared_ptr<const DocumentSnapshot> snapshot;
    qint64 from = 0;
    qint64 to = 0;
    // The most bytes of text the copy may make.
    qint64 limit = std::numeric_limits<qint64>::max();
    // When given, the rows copied (CopyRowsText), whose lines are the snapshot's; from and to
    // are then the offsets of the rows' own text, which only the receiver reads.
    std::optional<CopyRows> rows = std::nullopt;
};

// The request's text, made on the calling thread: CopyRowsText for rows, CopyText otherwise.
CopiedText CopyRequested(const CopyRequest& request, const CopyControl& control);

// The outcome of one request, delivered on the copier's thread: the request (snapshot included,
// so the receiver can tell which text it is) and the text or why there is none.
struct CopyResult {
    qint64 ticket = 0;
    CopyRequest request;
    CopiedText text;
};
Q_DECLARE_METATYPE(CopyResult)

// Makes copies on a thread of its own, one at a time, so the text of a gigabyte is built while
// the window goes on. Lives on (and is used from) one thread, whose event loop delivers its
// signals. A newer Start supersedes the request before it, and Cancel drops it: that one stops at
// its next chunk and its result is never delivered.
class DocumentCopier : public QObject {
    Q_OBJECT

public:
    explicit DocumentCopier(QObject* parent = nullptr);
    // Stops the copy under way and waits for the thread (at most a chunk of work).
    ~DocumentCopier() override;

    // Starts request, dropping any earlier one. Returns at once with the ticket that Progress and
    // Finished will carry.
    qint64 Start(CopyRequest request);
    // Drops the request under way, if any: no Finished follows for it. Waits for the worker to
    // let go of it (at most a chunk of work), so its memory is free when this returns.
    void Cancel();
    // Whether a request waits for its Finished.
    bool IsCopying() const { return copying_; }

signals:
    // Bytes of the file copied so far of those there are; a few times a second while a copy runs.
    void Progress(qint64 ticket, qint64 done, qint64 total);
    // The request with this ticket is done: Done with its text, or Stale or TooLarge without
    // (never emitted for a superseded or cancelled one).
    void Finished(const CopyResult& result);

protected:
    // The worker's results and progress reports, delivered on the copier's thread.
    bool event(QEvent* e) override;

private:
    void Work();

    bool copying_ = false;
    std::atomic<qint64> latest_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<std::pair<qint64, CopyRequest>> next_;
    bool busy_ = false;  // the worker holds a request
    std::condition_variable idle_;
    bool stopping_ = false;
    EventHandover handover_;
    std::thread worker_;
};

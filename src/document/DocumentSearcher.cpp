#include "DocumentSearcher.h"

#include "Errors.h"
#include "Messages.h"

#include <QEvent>
#include <QLoggingCategory>

#include <chrono>
#include <new>

// Off by default; QT_LOGGING_RULES="kelmora.timing.info=true" makes each count delivered say how
// long it took, for measuring the real program (bench/FindEndToEnd.py).
Q_LOGGING_CATEGORY(lcSearchTiming, "kelmora.timing", QtWarningMsg)

namespace {

// What the worker hands the searcher's thread travels in events of its own: the event queue
// passes each one over under its lock, and the worker keeps nothing that refers to it afterwards
// (a queued functor is shared by both threads until the last of them lets it go, which
// ThreadSanitizer cannot see through).
const QEvent::Type kFinishedEvent = QEvent::Type(QEvent::registerEventType());
const QEvent::Type kProgressEvent = QEvent::Type(QEvent::registerEventType());

struct FinishedEvent : QEvent {
    FinishedEvent(SearchResult found, double took) : QEvent(kFinishedEvent), result(std::move(found)), ms(took) {}
    SearchResult result;
    double ms;
};

struct ProgressEvent : QEvent {
    ProgressEvent(qint64 number, qint64 bytesDone, qint64 bytesTotal)
        : QEvent(kProgressEvent), ticket(number), done(bytesDone), total(bytesTotal) {}
    qint64 ticket;
    qint64 done;
    qint64 total;
};

void Search(const SearchRequest& request, const SearchControl& control, SearchResult* result) {
    if (request.kind == SearchRequest::Kind::Count)
        result->count = CountMatches(*request.snapshot, request.matcher, request.fromLine, control);
    else
        result->find = FindMatch(*request.snapshot, request.matcher, request.from, request.forward, control);
}

}  // namespace

DocumentSearcher::DocumentSearcher(QObject* parent) : DocumentSearcher(Search, parent) {}

DocumentSearcher::DocumentSearcher(Run run, QObject* parent) : QObject(parent), run_(std::move(run)) {
    qRegisterMetaType<SearchResult>();
    worker_ = std::thread([this] { Work(); });
}

DocumentSearcher::~DocumentSearcher() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        next_.reset();
    }
    ++latest_;
    wake_.notify_one();
    worker_.join();
}

qint64 DocumentSearcher::Start(SearchRequest request) {
    const qint64 ticket = ++latest_;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        next_.emplace(ticket, std::move(request));
    }
    searching_ = true;
    wake_.notify_one();
    return ticket;
}

void DocumentSearcher::Cancel() {
    ++latest_;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        next_.reset();
    }
    searching_ = false;
}

void DocumentSearcher::Work() {
    for (;;) {
        qint64 ticket = 0;
        SearchRequest request;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || next_.has_value(); });
            if (stopping_) return;
            ticket = next_->first;
            request = std::move(next_->second);
            next_.reset();
        }
        try {
            Serve(ticket, std::move(request));
        } catch (...) {
            // The failure could not even be put into words (no memory left for them): the request
            // stays unanswered, and the thread lives on for the next one.
        }
    }
}

void DocumentSearcher::Serve(qint64 ticket, SearchRequest request) {
    SearchResult result;
    result.ticket = ticket;
    const auto started = std::chrono::steady_clock::now();
    // Nothing may leave the thread's function (that would end the process): a failure is the
    // window's to show, and the thread goes on with the next request.
    try {
        SearchControl control;
        control.cancelled = [this, ticket] { return latest_.load() != ticket; };
        auto lastReport = started;
        control.progress = [this, ticket, &lastReport](qint64 done, qint64 total) {
            // A few reports a second are enough for the bar.
            const auto now = std::chrono::steady_clock::now();
            if (now - lastReport < std::chrono::milliseconds(100)) return;
            lastReport = now;
            handover_.Post(this, new ProgressEvent(ticket, done, total));
        };
        run_(request, control, &result);
        const SearchOutcome outcome =
            request.kind == SearchRequest::Kind::Count ? result.count.outcome : result.find.outcome;
        if (outcome != SearchOutcome::Done) return;
    } catch (const std::bad_alloc&) {
        result = SearchResult{ticket, {}, {}, {}, FindFailedText(FindNoMemoryText())};
    } catch (const KelmoraError& error) {
        result = SearchResult{ticket, {}, {}, {}, FindFailedText(error.Message())};
    } catch (const std::exception& error) {
        result = SearchResult{ticket, {}, {}, {}, FindFailedText(QString::fromLocal8Bit(error.what()))};
    } catch (...) {
        result = SearchResult{ticket, {}, {}, {}, FindFailedText(UnknownErrorText())};
    }
    if (latest_.load() != ticket) return;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    result.request = std::move(request);
    try {
        handover_.Post(this, new FinishedEvent(std::move(result), ms));
    } catch (const std::bad_alloc&) {
        // Not even the result could be handed over: the request stays unanswered, as a
        // superseded one is, and the next one asked for is served.
    }
}

bool DocumentSearcher::event(QEvent* e) {
    // Before the event is read at all, its type included.
    handover_.Received();
    if (e->type() == kFinishedEvent) {
        auto* finished = static_cast<FinishedEvent*>(e);
        const SearchResult& result = finished->result;
        // A newer request exists: this one describes what the window no longer asks.
        if (result.ticket != latest_.load()) return true;
        searching_ = false;
        if (result.request.kind == SearchRequest::Kind::Count && result.error.isEmpty())
            qCInfo(lcSearchTiming, "find count of %lld matches over %lld bytes in %.1f ms",
                   static_cast<long long>(result.count.closed + result.count.open),
                   static_cast<long long>(result.request.snapshot->ByteSize()), finished->ms);
        emit Finished(result);
        return true;
    }
    if (e->type() == kProgressEvent) {
        const auto* report = static_cast<const ProgressEvent*>(e);
        if (report->ticket == latest_.load()) emit Progress(report->ticket, report->done, report->total);
        return true;
    }
    return QObject::event(e);
}

#include "DocumentSearcher.h"

#include <QLoggingCategory>
#include <QMetaObject>

#include <chrono>

// Off by default; QT_LOGGING_RULES="kelmora.timing.info=true" makes each count delivered say how
// long it took, for measuring the real program (bench/FindEndToEnd.py).
Q_LOGGING_CATEGORY(lcSearchTiming, "kelmora.timing", QtWarningMsg)

DocumentSearcher::DocumentSearcher(QObject* parent) : QObject(parent) {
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
        SearchControl control;
        control.cancelled = [this, ticket] { return latest_.load() != ticket; };
        auto lastReport = std::chrono::steady_clock::now();
        control.progress = [this, ticket, &lastReport](qint64 done, qint64 total) {
            // A few reports a second are enough for the bar.
            const auto now = std::chrono::steady_clock::now();
            if (now - lastReport < std::chrono::milliseconds(100)) return;
            lastReport = now;
            QMetaObject::invokeMethod(
                this,
                [this, ticket, done, total] {
                    if (ticket == latest_.load()) emit Progress(ticket, done, total);
                },
                Qt::QueuedConnection);
        };
        SearchResult result;
        result.ticket = ticket;
        const auto started = std::chrono::steady_clock::now();
        SearchOutcome outcome;
        if (request.kind == SearchRequest::Kind::Count) {
            result.count = CountMatches(*request.snapshot, request.matcher, request.fromLine, control);
            outcome = result.count.outcome;
        } else {
            result.find = FindMatch(*request.snapshot, request.matcher, request.from, request.forward, control);
            outcome = result.find.outcome;
        }
        if (outcome != SearchOutcome::Done) continue;
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        result.request = std::move(request);
        QMetaObject::invokeMethod(
            this,
            [this, ms, result = std::move(result)] {
                // A newer request exists: this one describes what the window no longer asks.
                if (result.ticket != latest_.load()) return;
                searching_ = false;
                if (result.request.kind == SearchRequest::Kind::Count)
                    qCInfo(lcSearchTiming, "find count of %lld matches over %lld bytes in %.1f ms",
                           static_cast<long long>(result.count.closed + result.count.open),
                           static_cast<long long>(result.request.snapshot->ByteSize()), ms);
                emit Finished(result);
            },
            Qt::QueuedConnection);
    }
}

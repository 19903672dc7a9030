#include "LiveSearch.h"

#include "Errors.h"
#include "Messages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLoggingCategory>

#include <chrono>
#include <ctime>
#include <new>

// The timing log's category (DocumentSearcher.cpp): under kelmora.timing, each count and each
// filter of a whole text says how long it took, for the end-to-end benchmarks.
Q_DECLARE_LOGGING_CATEGORY(lcSearchTiming)

namespace {

// The worker's findings travel in events of their own, as the searcher's do (DocumentSearcher):
// the queue hands each over under its lock, and the worker keeps nothing of it afterwards.
const QEvent::Type kLinesEvent = QEvent::Type(QEvent::registerEventType());
const QEvent::Type kEndEvent = QEvent::Type(QEvent::registerEventType());

// The batches as the search gave them, in line order: moved, never joined, since a copy of
// their lines would run on the one thread that takes every batch in turn and hold up the rest.
struct LinesEvent : QEvent {
    LinesEvent(qint64 number, std::vector<LineBatch> found)
        : QEvent(kLinesEvent), ticket(number), batches(std::move(found)) {}
    qint64 ticket;
    std::vector<LineBatch> batches;
};

struct EndEvent : QEvent {
    EndEvent(qint64 number, SearchOutcome how, QString why, double cpu)
        : QEvent(kEndEvent), ticket(number), outcome(how), error(std::move(why)), cpuMs(cpu) {}
    qint64 ticket;
    SearchOutcome outcome;
    QString error;
    // The CPU time of the search on the worker thread (all of it for a range of one stretch).
    double cpuMs;
};

// Rows handed over at once: the first batch at once (the top of a pane fills first), then at
// most a few times a second, or sooner when this many lines wait.
constexpr auto kHandOverEvery = std::chrono::milliseconds(50);
constexpr size_t kHandOverLines = size_t(1) << 16;

// The calling thread's CPU time so far.
double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

}  // namespace

LiveSearch::LiveSearch(QObject* parent) : QObject(parent) {
    worker_ = std::thread([this] { Work(); });
}

LiveSearch::~LiveSearch() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        next_.reset();
    }
    ++latest_;
    wake_.notify_one();
    worker_.join();
}

void LiveSearch::Search(std::shared_ptr<const TextDocument> document, const LiveQuery& query) {
    query_ = query;
    matcher_.emplace(query.query);
    document_ = std::move(document);
    lines_.Reset(std::make_shared<DocumentLines>(document_));
    closed_ = {};
    open_ = {};
    searchedEnd_ = 0;
    snapshotLines_ = document_->LineCount();
    error_.clear();
    compactWhenComplete_ = true;
    Start(0);
}

void LiveSearch::Grow(std::shared_ptr<const TextDocument> document) {
    if (!document_ || !matcher_) return Search(std::move(document), query_);
    // The last line searched may have grown: it is searched again, with what follows it.
    const qint64 from = std::min(searchedEnd_, snapshotLines_ - 1);
    if (searchedEnd_ > from) open_ = {};
    document_ = std::move(document);
    lines_.DropFrom(LineNumber(from));
    lines_.Rebase(std::make_shared<DocumentLines>(document_));
    searchedEnd_ = from;
    snapshotLines_ = document_->LineCount();
    error_.clear();
    Start(from);
}

void LiveSearch::Stop() {
    ++latest_;
    std::lock_guard<std::mutex> lock(mutex_);
    next_.reset();
}

void LiveSearch::Start(qint64 fromLine) {
    const qint64 ticket = ++latest_;
    if (!matcher_->IsUsable() || fromLine >= snapshotLines_) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            next_.reset();
        }
        searchedEnd_ = snapshotLines_;
        complete_ = true;
        emit LinesFound(lines_.LineCount().get());
        emit Completed();
        return;
    }
    complete_ = false;
    if (fromLine == 0) wholeSince_ = std::chrono::steady_clock::now();
    growSince_ = std::chrono::steady_clock::now();
    growFrom_ = fromLine;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        next_ = Request{ticket, std::make_shared<const DocumentSnapshot>(document_), query_, fromLine};
    }
    wake_.notify_one();
}

void LiveSearch::Work() {
    for (;;) {
        Request request;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || next_.has_value(); });
            if (stopping_) return;
            request = std::move(*next_);
            next_.reset();
        }
        try {
            Serve(request);
        } catch (...) {
            // Not even the failure could be handed over: the search stays incomplete, and the
            // thread lives on for the next one.
        }
    }
}

void LiveSearch::Serve(const Request& request) {
    const qint64 ticket = request.ticket;
    auto current = [this, ticket] { return latest_.load() == ticket; };
    QString error;
    SearchOutcome outcome = SearchOutcome::Cancelled;
    const double cpuBefore = ThreadCpuMs();
    // Nothing may leave the thread's function: a failure is the owner's to show.
    try {
        const LineMatcher matcher(request.query.query);
        SearchControl control;
        control.cancelled = [&current] { return !current(); };
        auto lastReport = std::chrono::steady_clock::now() - kHandOverEvery;
        std::vector<LineBatch> pending;
        size_t pendingLines = 0;
        bool first = true;
        auto handOver = [&] {
            handover_.Post(this, new LinesEvent(ticket, std::move(pending)));
            pending = std::vector<LineBatch>();
            pendingLines = 0;
            lastReport = std::chrono::steady_clock::now();
        };
        outcome = SearchLines(*request.snapshot, matcher, request.fromLine, {request.query.invert, request.query.lines},
                              control, [&](LineBatch& batch) {
                                  pendingLines += batch.lines.size();
                                  pending.push_back(std::move(batch));
                                  if (first || pendingLines >= kHandOverLines ||
                                      std::chrono::steady_clock::now() - lastReport >= kHandOverEvery) {
                                      first = false;
                                      handOver();
                                  }
                                  return current();
                              });
        if (outcome == SearchOutcome::Done && !pending.empty()) handOver();
    } catch (const std::bad_alloc&) {
        error = FindFailedText(FindNoMemoryText());
    } catch (const KelmoraError& failure) {
        error = FindFailedText(failure.Message());
    } catch (const std::exception& failure) {
        error = FindFailedText(QString::fromLocal8Bit(failure.what()));
    }
    if (!current()) return;
    handover_.Post(
        this, new EndEvent(ticket, error.isEmpty() ? outcome : SearchOutcome::Done, error, ThreadCpuMs() - cpuBefore));
}

void LiveSearch::Take(const std::vector<LineBatch>& batches) {
    const qint64 firstRow = lines_.LineCount().get();
    const LineBatch* progress = nullptr;
    for (const LineBatch& batch : batches) {
        for (const FoundLine& line : batch.lines) lines_.Append(LineNumber(line.line), CharOffset(line.units));
        closed_.matches += batch.count.closed;
        closed_.gaveUp += batch.count.closedGaveUp;
        open_.matches += batch.count.open;
        open_.gaveUp += batch.count.openGaveUp;
        searchedEnd_ = batch.end;
        if (batch.bytesTotal > 0) progress = &batch;
    }
    if (lines_.LineCount().get() > firstRow) emit LinesFound(firstRow);
    if (progress) emit Progress(progress->bytesDone, progress->bytesTotal);
}

bool LiveSearch::event(QEvent* e) {
    // Before the event is read at all, its type included.
    handover_.Received();
    if (e->type() == kLinesEvent) {
        auto* found = static_cast<LinesEvent*>(e);
        if (found->ticket != latest_.load()) return true;
        Take(found->batches);
        // The rows are charged against the index's memory limit: what the index leaves of it.
        if (lines_.MemoryBytes() + document_->View().index.streamSize > document_->Limit()) {
            Stop();
            error_ = TooLargeErrorText();
            emit Failed(error_);
        }
        return true;
    }
    if (e->type() == kEndEvent) {
        const auto* end = static_cast<const EndEvent*>(e);
        if (end->ticket != latest_.load()) return true;
        if (!end->error.isEmpty()) {
            error_ = end->error;
            emit Failed(error_);
            return true;
        }
        // A text that changed under the search is read again, and searched anew after that.
        if (end->outcome != SearchOutcome::Done) return true;
        // The room kept for more rows goes back after a whole text; an append adds a few rows.
        if (compactWhenComplete_) lines_.Compact();
        compactWhenComplete_ = false;
        complete_ = true;
        if (wholeSince_) {
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - *wholeSince_;
            // A filter's line says so, with its rows: the benchmarks tell the two apart.
            if (query_.lines)
                qCInfo(lcSearchTiming, "filter of %lld rows, %lld matches over %lld bytes in %.1f ms",
                       static_cast<long long>(lines_.LineCount().get()), static_cast<long long>(Matches()),
                       static_cast<long long>(document_->ByteSize()), took.count());
            else
                qCInfo(lcSearchTiming, "find count of %lld matches over %lld bytes in %.1f ms",
                       static_cast<long long>(Matches()), static_cast<long long>(document_->ByteSize()), took.count());
            wholeSince_.reset();
        } else if (query_.lines && growSince_) {
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - *growSince_;
            qCInfo(lcSearchTiming, "filter from line %lld of %lld, %lld rows in %.1f ms, %.3f ms CPU searching",
                   static_cast<long long>(growFrom_), static_cast<long long>(snapshotLines_),
                   static_cast<long long>(lines_.LineCount().get()), took.count(), end->cpuMs);
        }
        growSince_.reset();
        emit Completed();
        return true;
    }
    return QObject::event(e);
}

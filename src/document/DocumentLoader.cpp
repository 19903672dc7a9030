#include "DocumentLoader.h"

#include <QCoreApplication>
#include <QEvent>

#include <chrono>
#include <memory>

namespace {

// What the worker hands the loader's thread travels in events of its own: the event queue passes
// each one over under its lock, and the worker keeps nothing that refers to it afterwards (a
// queued functor is shared by both threads until the last of them lets it go).
const QEvent::Type kDeliverEvent = QEvent::Type(QEvent::registerEventType());
const QEvent::Type kProgressEvent = QEvent::Type(QEvent::registerEventType());

struct DeliverEvent : QEvent {
    DeliverEvent(qint64 number, DocumentRead result) : QEvent(kDeliverEvent), ticket(number), read(std::move(result)) {}
    qint64 ticket;
    DocumentRead read;
    std::optional<RewriteMap> rewrite;
    std::shared_ptr<const TextDocument> rewriteOf;
};

struct ProgressEvent : QEvent {
    ProgressEvent(qint64 number, qint64 bytesDone, qint64 bytesTotal)
        : QEvent(kProgressEvent), ticket(number), done(bytesDone), total(bytesTotal) {}
    qint64 ticket;
    qint64 done;
    qint64 total;
};

}  // namespace

DocumentLoader::DocumentLoader(QObject* parent) : QObject(parent), limit_(DocumentLimit()) {
    qRegisterMetaType<DocumentLoadResult>();
    worker_ = std::thread([this] { Work(); });
}

DocumentLoader::~DocumentLoader() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        next_.reset();
    }
    ++latest_;
    wake_.notify_one();
    worker_.join();
}

qint64 DocumentLoader::Load(const QString& path, std::shared_ptr<TextDocument> base, qint64 compareFrom,
                            std::shared_ptr<const TextDocument> compareWith) {
    const qint64 ticket = ++latest_;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        next_ = Job{ticket,      path,      std::move(base), std::move(compareWith), limit_,
                    compareFrom, encoding_, read_,           hideEscapes_,           tellArchives_};
    }
    loading_ = true;
    wake_.notify_one();
    return ticket;
}

void DocumentLoader::Cancel() {
    ++latest_;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        next_.reset();
        idle_.wait(lock, [this] { return !busy_; });
    }
    loading_ = false;
}

void DocumentLoader::Work() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || next_.has_value(); });
            if (stopping_) return;
            job = std::move(*next_);
            next_.reset();
            busy_ = true;
        }
        // Whatever way this job ends, Cancel may go on once the document is let go.
        struct Idle {
            DocumentLoader* loader;
            ~Idle() {
                std::lock_guard<std::mutex> lock(loader->mutex_);
                loader->busy_ = false;
                loader->idle_.notify_all();
            }
        };
        std::unique_ptr<DeliverEvent> delivery;
        {
            Idle idle{this};
            // An exception that left this thread would end the process: the window is told of it
            // as a failed load instead. The event is made first, so a read that failed for want of
            // memory can still be delivered.
            try {
                delivery = std::make_unique<DeliverEvent>(job.ticket, DocumentRead{});
                delivery->read = ReadJob(job);
                // The new document is the worker's alone until delivered; the old one is only
                // looked up in, as the window's paints do.
                const DocumentRead& read = delivery->read;
                if (job.compareWith && read.kind == LoadKind::Replaced && read.document &&
                    latest_.load() == job.ticket) {
                    delivery->rewrite = CompareRewrite(*job.compareWith, *read.document);
                    delivery->rewriteOf = job.compareWith;
                }
            } catch (...) {
                if (delivery) {
                    delivery->read = ReadFailure(job.path, std::current_exception());
                    delivery->rewrite.reset();
                    delivery->rewriteOf.reset();
                }
            }
            job.base.reset();
            job.compareWith.reset();
        }
        if (!delivery || delivery->read.cancelled) continue;
        handover_.Post(this, delivery.release());
    }
}

DocumentRead DocumentLoader::ReadJob(const Job& job) {
    DocumentReadOptions options;
    options.limit = job.limit;
    options.compareFrom = job.compareFrom;
    options.encoding = job.encoding;
    options.hideEscapes = job.hideEscapes;
    options.tellArchives = job.tellArchives;
    options.cancelled = [this, ticket = job.ticket] { return latest_.load() != ticket; };
    auto lastReport = std::chrono::steady_clock::now();
    options.progress = [this, ticket = job.ticket, &lastReport](qint64 done, qint64 total) {
        // A few reports a second are enough for a status bar.
        const auto now = std::chrono::steady_clock::now();
        if (now - lastReport < std::chrono::milliseconds(100)) return;
        lastReport = now;
        handover_.Post(this, new ProgressEvent(ticket, done, total));
    };
    return job.read(job.path, job.base, options);
}

bool DocumentLoader::event(QEvent* e) {
    // Before the event is read at all, its type included.
    handover_.Received();
    if (e->type() == kDeliverEvent) {
        auto* delivered = static_cast<DeliverEvent*>(e);
        Deliver(delivered->ticket, std::move(delivered->read), std::move(delivered->rewrite),
                std::move(delivered->rewriteOf));
        return true;
    }
    if (e->type() == kProgressEvent) {
        const auto* report = static_cast<const ProgressEvent*>(e);
        if (report->ticket == latest_.load()) emit Progress(report->ticket, report->done, report->total);
        return true;
    }
    return QObject::event(e);
}

void DocumentLoader::Deliver(qint64 ticket, DocumentRead read, std::optional<RewriteMap> rewrite,
                             std::shared_ptr<const TextDocument> rewriteOf) {
    // A newer request exists: this result describes a state the window no longer wants, and the
    // worker may already be writing past the end of the same document for the newer one.
    if (ticket != latest_.load()) return;
    loading_ = false;
    if (read.growth) read.document->CommitGrowth(*read.growth);
    DocumentLoadResult result;
    result.ticket = ticket;
    result.kind = read.kind;
    result.document = std::move(read.document);
    result.error = read.error;
    result.errorNumber = read.errorNumber;
    result.archive = read.archive;
    result.rewrite = std::move(rewrite);
    result.rewriteOf = std::move(rewriteOf);
    emit Finished(result);
}

#include "DocumentLoader.h"

#include <QMetaObject>

#include <chrono>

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

qint64 DocumentLoader::Load(const QString& path, std::shared_ptr<TextDocument> base, qint64 compareFrom) {
    const qint64 ticket = ++latest_;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        next_ = Job{ticket, path, std::move(base), limit_, compareFrom, encoding_};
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
        DocumentReadOptions options;
        options.limit = job.limit;
        options.compareFrom = job.compareFrom;
        options.encoding = job.encoding;
        options.cancelled = [this, ticket = job.ticket] { return latest_.load() != ticket; };
        auto lastReport = std::chrono::steady_clock::now();
        options.progress = [this, ticket = job.ticket, &lastReport](qint64 done, qint64 total) {
            // A few reports a second are enough for a status bar.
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
        DocumentRead read;
        {
            Idle idle{this};
            read = ReadDocumentFile(job.path, job.base, options);
            job.base.reset();
        }
        if (read.cancelled) continue;
        QMetaObject::invokeMethod(
            this, [this, ticket = job.ticket, read = std::move(read)]() mutable { Deliver(ticket, std::move(read)); },
            Qt::QueuedConnection);
    }
}

void DocumentLoader::Deliver(qint64 ticket, DocumentRead read) {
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
    emit Finished(result);
}

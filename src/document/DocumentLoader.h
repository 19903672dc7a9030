#pragma once

#include "DocumentReader.h"
#include "EventHandover.h"
#include "RewriteMap.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// The outcome of one DocumentLoader::Load, delivered on the loader's thread.
struct DocumentLoadResult {
    qint64 ticket = 0;
    LoadKind kind = LoadKind::Failed;
    // Unchanged and Appended: the base given to Load (already grown for Appended); Replaced: a new
    // document; Failed: null.
    std::shared_ptr<TextDocument> document;
    // Failed: the message for the user (raise it as a KelmoraError), and the errno behind it;
    // Missing: the same, for the log.
    QString error;
    int errorNumber = 0;
    // Replaced, when Load was given a document to compare with: how the new text kept its lines,
    // compared on the worker (its fingerprint reads of the new file never stall the window).
    std::optional<RewriteMap> rewrite;
    // The document rewrite was compared with (null without one), so the receiver can tell it is
    // the one it shows.
    std::shared_ptr<const TextDocument> rewriteOf;
    // The load told archives (SetTellArchives) and the file is one: nothing was read past its
    // first bytes (DocumentRead::archive).
    ArchiveFormat archive = ArchiveFormat::None;
};
Q_DECLARE_METATYPE(DocumentLoadResult)

// Loads files off the GUI thread, one at a time, so reading and indexing a gigabyte never stalls
// the window. Lives on (and is used from) one thread, the GUI thread; its signals are emitted
// there, after the worker has finished with the document.
//
// A newer Load supersedes an older one: the older read is stopped as soon as possible and its
// result never delivered. The worker only touches a document while the read that was given it
// runs, and a result is delivered only when no newer read exists, so the receiver may use the
// document (show it, pass it to the next Load) as soon as Finished arrives.
class DocumentLoader : public QObject {
    Q_OBJECT

public:
    explicit DocumentLoader(QObject* parent = nullptr);
    // Stops the running read and waits for the worker (at most one chunk of work).
    ~DocumentLoader() override;

    // The document limit reads use (DocumentLimit() unless set, for tests).
    void SetLimit(qint64 limit) { limit_ = limit; }
    qint64 Limit() const { return limit_; }
    // The encoding later loads read in; nullopt detects it (the default).
    void SetEncoding(std::optional<DocumentEncoding> encoding) { encoding_ = encoding; }
    // Whether later loads hide escape sequences (DocumentReadOptions::hideEscapes).
    void SetHideEscapes(bool hide) { hideEscapes_ = hide; }
    // Whether later loads tell an archive by its first bytes (DocumentReadOptions::tellArchives).
    void SetTellArchives(bool tell) { tellArchives_ = tell; }

    // How a load reads its file: ReadDocumentFile's arguments and result. Tests give one that
    // fails, or throws; whatever it throws arrives as a Failed result.
    using Read = std::function<DocumentRead(const QString& path, const std::shared_ptr<TextDocument>& base,
                                            const DocumentReadOptions& options)>;
    // Later loads read through read.
    void SetRead(Read read) { read_ = std::move(read); }

    // Starts reading path, compared with base (the document shown now, or null); compareFrom as in
    // DocumentReadOptions. A read that replaces the text is then compared with compareWith, when
    // given, into the result's rewrite (CompareRewrite, on the worker); the worker reads
    // compareWith only as any thread may (its index, stored hashes and fingerprints, its open last
    // line from the file past its cache), so the window goes on painting from it meanwhile.
    // Drops any earlier request.
    // Returns at once with the ticket that Progress and Finished will carry.
    qint64 Load(const QString& path, std::shared_ptr<TextDocument> base, qint64 compareFrom = 0,
                std::shared_ptr<const TextDocument> compareWith = nullptr);
    // Drops the current request, if any: no Finished follows for it. Waits for the worker to let
    // go of the document it was given (at most a chunk of work), so the caller may read into that
    // document itself at once.
    void Cancel();
    // Whether a request is waiting for its Finished.
    bool IsLoading() const { return loading_; }

signals:
    // Bytes read so far of the file's size when it was opened; now and then while a read runs.
    void Progress(qint64 ticket, qint64 done, qint64 total);
    // The request with this ticket is done (never emitted for a superseded or cancelled one).
    void Finished(const DocumentLoadResult& result);

protected:
    // The worker's results and progress reports, delivered on the loader's thread.
    bool event(QEvent* e) override;

private:
    struct Job {
        qint64 ticket;
        QString path;
        std::shared_ptr<TextDocument> base;
        std::shared_ptr<const TextDocument> compareWith;
        qint64 limit;
        qint64 compareFrom;
        std::optional<DocumentEncoding> encoding;
        Read read;
        bool hideEscapes = false;
        bool tellArchives = false;
    };

    void Work();
    // The job's read, on the worker thread; may throw.
    DocumentRead ReadJob(const Job& job);
    void Deliver(qint64 ticket, DocumentRead read, std::optional<RewriteMap> rewrite,
                 std::shared_ptr<const TextDocument> rewriteOf);

    qint64 limit_;
    std::optional<DocumentEncoding> encoding_;
    bool hideEscapes_ = false;
    bool tellArchives_ = false;
    Read read_ = ReadDocumentFile;
    bool loading_ = false;
    std::atomic<qint64> latest_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Job> next_;
    bool busy_ = false;  // the worker holds a job
    std::condition_variable idle_;
    bool stopping_ = false;
    EventHandover handover_;
    std::thread worker_;
};

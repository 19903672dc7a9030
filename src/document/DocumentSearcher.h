#pragma once

#include "DocumentSearch.h"
#include "EventHandover.h"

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

// One search to run off the GUI thread: a count, or the next or previous match from an offset.
struct SearchRequest {
    enum class Kind { Count, Find };
    Kind kind = Kind::Count;
    // Made on the document's thread when the request is made.
    std::shared_ptr<const DocumentSnapshot> snapshot;
    // Used on the searcher's thread only: copies of a matcher share its compiled expression, so
    // give one made for the request.
    LineMatcher matcher;
    qint64 fromLine = 0;  // Count: the first line counted
    qint64 from = 0;      // Find: the offset searched from
    bool forward = true;  // Find: the direction
};

// The outcome of one request, delivered on the searcher's thread.
struct SearchResult {
    qint64 ticket = 0;
    SearchRequest request;
    MatchCount count;  // Count
    FindResult find;   // Find
    // Not empty when the search failed (its memory could not be had, say): why, for the user;
    // count and find then hold nothing.
    QString error;
};
Q_DECLARE_METATYPE(SearchResult)

// Runs searches on a thread of its own, one at a time, so a search through a gigabyte never
// stalls the window. Lives on (and is used from) one thread, whose event loop delivers its
// signals. A newer Start supersedes the request before it: that one stops at its next chunk and
// its result is never delivered. Results hold the request, snapshot included, so the receiver can
// tell which text they describe. A search that fails is delivered with its error, and the thread
// goes on serving the requests after it.
class DocumentSearcher : public QObject {
    Q_OBJECT

public:
    // What runs a request on the searcher's thread and fills in result: CountMatches or
    // FindMatch, unless a test stands in for them.
    using Run = std::function<void(const SearchRequest& request, const SearchControl& control, SearchResult* result)>;

    explicit DocumentSearcher(QObject* parent = nullptr);
    // As above, with run in place of the search itself.
    DocumentSearcher(Run run, QObject* parent);
    // Stops the search under way and waits for the thread (at most a chunk of work).
    ~DocumentSearcher() override;

    // Starts request, dropping any earlier one. Returns at once with the ticket that Progress and
    // Finished will carry.
    qint64 Start(SearchRequest request);
    // Drops the request under way, if any: no Finished follows for it. Returns at once.
    void Cancel();
    // Whether a request waits for its Finished.
    bool IsSearching() const { return searching_; }

signals:
    // Bytes searched so far of those there are; a few times a second while a search runs.
    void Progress(qint64 ticket, qint64 done, qint64 total);
    // The request with this ticket is done, or failed (result.error) (never emitted for a
    // superseded or cancelled one, nor for one that found the file changed under it: the reload
    // that follows starts anew).
    void Finished(const SearchResult& result);

protected:
    // The worker's results and progress reports, delivered on the searcher's thread.
    bool event(QEvent* e) override;

private:
    void Work();
    // Runs one request on the worker's thread and hands its result over, unless it was stopped.
    void Serve(qint64 ticket, SearchRequest request);

    Run run_;
    bool searching_ = false;
    std::atomic<qint64> latest_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<std::pair<qint64, SearchRequest>> next_;
    bool stopping_ = false;
    EventHandover handover_;
    std::thread worker_;
};

#pragma once

#include "DocumentSnapshot.h"
#include "EventHandover.h"
#include "FilteredLines.h"
#include "FindQuery.h"
#include "LineSearch.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// What a live search looks for, and which lines it keeps.
struct LiveQuery {
    FindQuery query;
    // Keep the lines without a match instead of those with one (the matches are still counted).
    bool invert = false;
    // Keep lines at all (a count alone keeps none).
    bool lines = true;

    bool operator==(const LiveQuery&) const = default;
};

// A search of a document that stays current while the document changes: it counts the matches
// (what the find bar shows) and keeps the lines that match (what a filtered pane shows) in one
// pass, so the two always describe the same text. The work runs on a thread of its own over
// every core (SearchLines); the lines arrive in line order, a batch at a time, while it runs.
// After an append only the new lines are searched (from the last line searched, which may have
// grown); a rewritten text or another file is searched anew.
//
// Lives on (and is used from) one thread, whose event loop delivers its signals and the rows;
// Lines() and the counts change only there, between events.
class LiveSearch : public QObject {
    Q_OBJECT

public:
    explicit LiveSearch(QObject* parent = nullptr);
    // Stops the search under way and waits for its thread (at most a chunk of work per core).
    ~LiveSearch() override;

    // Searches document for query from the start, dropping every row and count held: a new
    // query, a rewritten text, another file. Returns at once. A query that cannot match
    // (IsUsable) leaves no rows and counts nothing, complete at once.
    void Search(std::shared_ptr<const TextDocument> document, const LiveQuery& query);
    // document is the text searched so far, grown by an append (its lines up to the last one
    // searched as they were): searches only from that last line on, keeping the rest. Returns
    // at once.
    void Grow(std::shared_ptr<const TextDocument> document);
    // Drops the search under way: no more rows or signals until the next Search. Rows and
    // counts stay as they are.
    void Stop();

    const LiveQuery& Query() const { return query_; }
    // The lines kept so far, as a source a view can draw (rows in line order).
    const FilteredLines& Lines() const { return lines_; }
    // Matches counted so far, and lines on which a regular expression gave up (the count is
    // then a lower bound).
    qint64 Matches() const { return closed_.matches + open_.matches; }
    qint64 GaveUp() const { return closed_.gaveUp + open_.gaveUp; }
    // Whether every line of the text given last has been searched.
    bool IsComplete() const { return complete_; }
    // Lines [0, SearchedLines()) of that text have been searched.
    qint64 SearchedLines() const { return searchedEnd_; }
    // Why the last search failed, or empty.
    const QString& Error() const { return error_; }

signals:
    // Rows from firstRow on are new (rows at and after firstRow held before were dropped).
    void LinesFound(qint64 firstRow);
    // Bytes searched so far of those there are in the search under way; a few times a second.
    void Progress(qint64 done, qint64 total);
    // Every line has been searched: Matches() and Lines() describe the whole text.
    void Completed();
    // The search failed (no memory for it, or its rows passed the index's memory limit): why,
    // for the user. What was found before stays.
    void Failed(const QString& error);

protected:
    bool event(QEvent* e) override;

private:
    struct Counted {
        qint64 matches = 0;
        qint64 gaveUp = 0;
    };
    struct Request {
        qint64 ticket = 0;
        std::shared_ptr<const DocumentSnapshot> snapshot;
        LiveQuery query;
        qint64 fromLine = 0;
    };
    void Start(qint64 fromLine);
    void Work();
    void Serve(const Request& request);
    void Take(const std::vector<LineBatch>& batches);

    LiveQuery query_;
    std::optional<LineMatcher> matcher_;
    std::shared_ptr<const TextDocument> document_;
    FilteredLines lines_;
    Counted closed_;
    Counted open_;
    qint64 searchedEnd_ = 0;
    qint64 snapshotLines_ = 0;
    bool complete_ = true;
    // When the search of the whole text began (the timing log says how long a count took).
    std::optional<std::chrono::steady_clock::time_point> wholeSince_;
    // When the search of an append's lines began, and from which line.
    std::optional<std::chrono::steady_clock::time_point> growSince_;
    qint64 growFrom_ = 0;
    bool compactWhenComplete_ = false;
    QString error_;

    std::atomic<qint64> latest_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Request> next_;
    bool stopping_ = false;
    EventHandover handover_;
    std::thread worker_;
};

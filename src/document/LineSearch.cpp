#include "LineSearch.h"

#include "ChunkWalk.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

namespace {

constexpr qint64 kNoBreak = std::numeric_limits<qint64>::max();
// Stretches searched ahead of the first one not yet handed over, per thread: enough that no
// thread waits for a slow neighbour, few enough that the lines held stay a few megabytes.
constexpr qint64 kStretchesAheadPerThread = 2;

// Where the line after the one holding data[from] starts in data[0, size), or kNoBreak when no
// line break follows. crs: data holds a CR somewhere, so a break is not always an LF.
qint64 NextBreakEnd(const char* data, qint64 from, qint64 size, bool crs) {
    if (from >= size) return kNoBreak;
    if (!crs) {
        const void* lf = std::memchr(data + from, '\n', size_t(size - from));
        return lf ? static_cast<const char*>(lf) - data + 1 : kNoBreak;
    }
    for (qint64 i = from; i < size; ++i) {
        if (data[i] == '\n') return i + 1;
        if (data[i] == '\r') return i + 1 < size && data[i + 1] == '\n' ? i + 2 : i + 1;
    }
    return kNoBreak;
}

// The same in decoded text.
qint64 NextBreakEnd(const QString& text, qint64 from) {
    const qint64 size = text.size();
    for (qint64 i = from; i < size; ++i) {
        const char16_t u = text[i].unicode();
        if (u == u'\n') return i + 1;
        if (u == u'\r') return i + 1 < size && text[i + 1] == u'\n' ? i + 2 : i + 1;
    }
    return kNoBreak;
}

// Adds the lines of the matches raws, found in chunk (read at data) by search's last Scan, to
// *lines in order; a line already last there (the window before of a long line) adds to its count.
void AddLines(const DocumentSnapshot& s, const ChunkSearch& search, const Chunk& chunk, const char* data,
              const std::vector<RawMatch>& raws, std::vector<FoundLine>* lines) {
    auto add = [lines](qint64 line, qint64 n) {
        if (!lines->empty() && lines->back().line == line)
            lines->back().matches += n;
        else
            lines->push_back({line, 0, n});
    };
    if (raws.empty()) return;
    if (chunk.byteEnd <= s.NextLineStart(chunk.line)) {
        add(chunk.line, qint64(raws.size()));
        return;
    }
    qint64 line = chunk.line;
    if (search.ByBytes()) {
        // Byte matching is only done where a line break is an ASCII CR or LF byte.
        const qint64 size = chunk.byteEnd - chunk.byteStart;
        const bool crs = std::memchr(data, '\r', size_t(size)) != nullptr;
        qint64 next = NextBreakEnd(data, 0, size, crs);
        for (const RawMatch& raw : raws) {
            while (raw.position >= next) {
                ++line;
                next = NextBreakEnd(data, next, size, crs);
            }
            add(line, 1);
        }
        return;
    }
    const QString& text = search.Text();
    qint64 next = NextBreakEnd(text, 0);
    for (const RawMatch& raw : raws) {
        while (raw.position >= next) {
            ++line;
            next = NextBreakEnd(text, next);
        }
        add(line, 1);
    }
}

// Searches lines [first, end) as one stretch.
LineBatch SearchStretch(ChunkWalker& walker, qint64 first, qint64 end, LineSelection selection,
                        std::vector<RawMatch>* raws) {
    const DocumentSnapshot& s = walker.Snapshot();
    const qint64 lastLine = s.LineCount() - 1;
    LineBatch batch;
    batch.first = first;
    batch.end = end;
    std::vector<FoundLine> found;
    walker.Walk(first, end, false, [&](const Chunk& chunk, const char* data) {
        const bool open = chunk.line == lastLine;
        const qint64 n = walker.Scan(chunk, data, selection.lines ? raws : nullptr,
                                     open ? &batch.count.openGaveUp : &batch.count.closedGaveUp);
        (open ? batch.count.open : batch.count.closed) += n;
        if (selection.lines && n > 0) AddLines(s, walker.Search(), chunk, data, *raws, &found);
        return true;
    });
    batch.count.outcome = walker.Outcome();
    if (!selection.lines || batch.count.outcome != SearchOutcome::Done) return batch;
    if (!selection.invert) {
        for (FoundLine& line : found) line.units = s.LineUnits(line.line);
        batch.lines = std::move(found);
        return batch;
    }
    auto match = found.begin();
    for (qint64 line = first; line < end; ++line) {
        if (match != found.end() && match->line == line) {
            ++match;
            continue;
        }
        const qint64 units = s.LineUnits(line);
        if (line == lastLine && units == 0) continue;
        batch.lines.push_back({line, units, 0});
    }
    return batch;
}

}  // namespace

SearchOutcome SearchLines(const DocumentSnapshot& snapshot, const LineMatcher& matcher, qint64 fromLine,
                          LineSelection selection, const SearchControl& control, const BatchSink& sink, int threads) {
    const qint64 lines = snapshot.LineCount();
    const qint64 first = std::max<qint64>(0, fromLine);
    if (!matcher.IsUsable() || first >= lines) return SearchOutcome::Done;
    const qint64 start = snapshot.LineByteStart(first);
    const qint64 total = snapshot.ByteSize() - start;
    const qint64 stretches = std::max<qint64>(1, (total + kLineStretchBytes - 1) / kLineStretchBytes);
    // Stretch i holds the lines that start in its bytes.
    auto firstLineOf = [&](qint64 i) {
        if (i <= 0) return first;
        if (i >= stretches) return lines;
        const qint64 byte = start + i * kLineStretchBytes;
        const qint64 line = snapshot.LineOfByte(byte);
        return std::min(lines, snapshot.LineByteStart(line) >= byte ? line : line + 1);
    };
    auto finish = [&](LineBatch& batch, qint64 i) {
        batch.bytesDone = std::min(total, (i + 1) * kLineStretchBytes);
        batch.bytesTotal = total;
        if (control.progress) control.progress(batch.bytesDone, total);
        return sink(batch);
    };

    int workers = threads > 0 ? threads : int(std::max(1u, std::thread::hardware_concurrency()));
    workers = int(std::min<qint64>(workers, stretches));
    if (workers == 1) {
        ChunkWalker walker(snapshot, matcher, control);
        std::vector<RawMatch> raws;
        for (qint64 i = 0; i < stretches; ++i) {
            LineBatch batch = SearchStretch(walker, firstLineOf(i), firstLineOf(i + 1), selection, &raws);
            if (batch.count.outcome != SearchOutcome::Done) return batch.count.outcome;
            if (!finish(batch, i)) return SearchOutcome::Cancelled;
        }
        return SearchOutcome::Done;
    }

    std::mutex mutex;
    std::condition_variable moved;
    qint64 handedOut = 0;  // stretches given to a thread
    qint64 merged = 0;     // stretches handed to sink
    bool merging = false;  // a thread is handing stretches to sink
    bool stop = false;
    SearchOutcome outcome = SearchOutcome::Done;
    std::map<qint64, LineBatch> ready;
    const qint64 ahead = kStretchesAheadPerThread * workers;
    std::atomic<bool> stopping{false};

    auto work = [&] {
        // A matcher of its own: copies of one share the compiled expression.
        const LineMatcher own(matcher.Query());
        SearchControl quiet;
        quiet.decodedOnly = control.decodedOnly;
        quiet.cancelled = [&] { return stopping.load() || (control.cancelled && control.cancelled()); };
        ChunkWalker walker(snapshot, own, quiet);
        std::vector<RawMatch> raws;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            moved.wait(lock, [&] { return stop || handedOut >= stretches || handedOut < merged + ahead; });
            if (stop || handedOut >= stretches) return;
            const qint64 i = handedOut++;
            lock.unlock();
            LineBatch batch = SearchStretch(walker, firstLineOf(i), firstLineOf(i + 1), selection, &raws);
            lock.lock();
            if (batch.count.outcome != SearchOutcome::Done) {
                if (!stop || batch.count.outcome == SearchOutcome::Stale) outcome = batch.count.outcome;
                stop = true;
                stopping = true;
                moved.notify_all();
                return;
            }
            ready.emplace(i, std::move(batch));
            if (merging) continue;
            merging = true;
            while (!stop && !ready.empty() && ready.begin()->first == merged) {
                LineBatch next = std::move(ready.begin()->second);
                ready.erase(ready.begin());
                const qint64 index = merged;
                lock.unlock();
                const bool more = finish(next, index);
                lock.lock();
                ++merged;
                if (!more) {
                    stop = true;
                    stopping = true;
                    outcome = SearchOutcome::Cancelled;
                }
                moved.notify_all();
            }
            merging = false;
        }
    };
    // A failure on any thread (no memory for a batch, say) stops them all and is thrown here.
    std::exception_ptr failure;
    auto guarded = [&] {
        try {
            work();
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!failure) failure = std::current_exception();
            stop = true;
            stopping = true;
            moved.notify_all();
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(workers - 1));
    for (int k = 1; k < workers; ++k) helpers.emplace_back(guarded);
    guarded();
    for (std::thread& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);
    return outcome;
}

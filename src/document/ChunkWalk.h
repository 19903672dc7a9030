#pragma once

#include "DocumentSearch.h"
#include "SearchNeedle.h"

#include <algorithm>
#include <vector>

// Bytes searched at a time: large enough that the work per chunk is nothing beside the search,
// small enough that a chunk read stays in the processor's cache while it is hashed and searched.
inline constexpr qint64 kChunkBytes = qint64(1) << 20;

// A stretch of the file searched as one: whole lines, or one window of a line longer than a
// chunk (unitsBefore then counts the line's characters before it).
struct Chunk {
    qint64 byteStart = 0;
    qint64 byteEnd = 0;
    qint64 line = 0;
    qint64 unitsBefore = 0;
};

// Walks lines of a snapshot chunk by chunk, reading each through the snapshot's checks, and
// searches each chunk with a ChunkSearch of its own. One per thread.
class ChunkWalker {
public:
    // snapshot, matcher and control must outlive it.
    ChunkWalker(const DocumentSnapshot& snapshot, const LineMatcher& matcher, const SearchControl& control)
        : s_(snapshot),
          search_(matcher, snapshot.Encoding(), control.decodedOnly, snapshot.HidesEscapes()),
          control_(control) {}

    // Done, or why the last Walk stopped (the control's cancel, or bytes that no longer match).
    SearchOutcome Outcome() const { return outcome_; }
    const DocumentSnapshot& Snapshot() const { return s_; }
    // The search of the last Scan (whether it matched bytes, the decoded text).
    const ChunkSearch& Search() const { return search_; }

    // Calls visit(chunk, data) for the chunks that cover lines [first, end), in text order or
    // backwards; visit returns false to stop. False when stopped early, by visit or otherwise.
    template <typename Visit>
    bool Walk(qint64 first, qint64 end, bool backward, Visit&& visit) {
        const qint64 lastLine = s_.LineCount() - 1;
        const qint64 spanStart = s_.LineByteStart(first);
        const qint64 spanEnd = s_.NextLineStart(end - 1);
        std::vector<Chunk> windows;
        qint64 line = backward ? end : first;
        while (backward ? line > first : line < end) {
            if (Stopped()) return false;
            Chunk chunk;
            bool single = false;
            if (!backward) {
                const qint64 start = s_.LineByteStart(line);
                qint64 k = line == lastLine ? line : s_.LineOfByte(start + kChunkBytes);
                k = std::min({k, end, lastLine});
                if (k == line) {
                    single = true;
                } else {
                    chunk = {start, s_.LineByteStart(k), line, 0};
                    line = k;
                }
            } else {
                const qint64 stop = s_.NextLineStart(line - 1);
                qint64 k = first;
                if (line - 1 == lastLine) {
                    k = line - 1;
                } else if (stop - kChunkBytes > spanStart) {
                    k = std::max(first, s_.LineOfByte(stop - kChunkBytes) + 1);
                }
                if (k >= line - 1 || line - 1 == lastLine) {
                    single = true;
                } else {
                    chunk = {s_.LineByteStart(k), s_.LineByteStart(line), k, 0};
                    line = k;
                }
            }
            if (single) {
                const qint64 at = backward ? line - 1 : line;
                if (!WindowsOf(at, &windows)) return false;
                if (backward) std::reverse(windows.begin(), windows.end());
                for (const Chunk& window : windows) {
                    if (Stopped()) return false;
                    if (!VisitChunk(window, spanStart, spanEnd, backward, visit)) return false;
                }
                line = backward ? line - 1 : line + 1;
                continue;
            }
            if (!VisitChunk(chunk, spanStart, spanEnd, backward, visit)) return false;
        }
        return true;
    }

    // The matches in chunk, read at data; adds the lines a regular expression gave up on to
    // *gaveUp when given, a line searched in windows once.
    qint64 Scan(const Chunk& chunk, const char* data, std::vector<RawMatch>* into, qint64* gaveUp = nullptr) {
        qint64 lines = 0;
        const qint64 found =
            search_.Scan(data, chunk.byteEnd - chunk.byteStart, chunk.byteEnd >= s_.ByteSize(), into, &lines);
        const bool window = chunk.unitsBefore > 0 || chunk.byteEnd < s_.NextLineStart(chunk.line);
        if (lines > 0 && window) {
            lines = chunk.line == gaveUpWindowsOf_ ? 0 : 1;
            gaveUpWindowsOf_ = chunk.line;
        }
        if (gaveUp) *gaveUp += lines;
        return found;
    }

private:
    bool Stopped() {
        if (outcome_ != SearchOutcome::Done) return true;
        if (control_.cancelled && control_.cancelled()) outcome_ = SearchOutcome::Cancelled;
        return outcome_ != SearchOutcome::Done;
    }

    template <typename F>
    bool VisitChunk(const Chunk& chunk, qint64 spanStart, qint64 spanEnd, bool backward, F& visit) {
        const char* data = nullptr;
        if (!s_.Read(chunk.byteStart, chunk.byteEnd, &buffer_, &data)) {
            outcome_ = SearchOutcome::Stale;
            return false;
        }
        const bool more = visit(chunk, data);
        if (control_.progress) {
            const qint64 done = backward ? spanEnd - chunk.byteStart : chunk.byteEnd - spanStart;
            control_.progress(done, spanEnd - spanStart);
        }
        return more;
    }

    // The windows of one line: the whole line with its break when it fits two chunks, else
    // windows of about a chunk cut at character boundaries.
    bool WindowsOf(qint64 line, std::vector<Chunk>* windows);
    // A character boundary at or before wanted in data, which begins at one.
    qint64 Boundary(const char* data, qint64 wanted) const;

    const DocumentSnapshot& s_;
    ChunkSearch search_;
    const SearchControl& control_;
    SearchOutcome outcome_ = SearchOutcome::Done;
    std::vector<char> buffer_;
    std::vector<char> walkBuffer_;
    // The line of windows that a regular expression last gave up on, counted once.
    qint64 gaveUpWindowsOf_ = -1;
};

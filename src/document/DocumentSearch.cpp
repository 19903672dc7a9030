#include "DocumentSearch.h"

#include "TextGrammar.h"
#include "Utf8Regex.h"

#include <QStringEncoder>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>

using namespace TextGrammar;

namespace {

// Bytes searched at a time: large enough that the work per chunk is nothing beside the search,
// small enough that a chunk read stays in the processor's cache while it is hashed and searched.
constexpr qint64 kChunkBytes = qint64(1) << 20;
constexpr qint64 kAll = std::numeric_limits<qint64>::max();
// Texts larger than this are counted on two threads.
constexpr qint64 kParallelBytes = qint64(64) << 20;

// A stretch of the file searched as one: whole lines, or one window of a line longer than a
// chunk (unitsBefore then counts the line's characters before it).
struct Chunk {
    qint64 byteStart = 0;
    qint64 byteEnd = 0;
    qint64 line = 0;
    qint64 unitsBefore = 0;
};

// A match inside a chunk: a byte of the chunk (searched in bytes) or a position in its decoded
// text.
struct RawMatch {
    qint64 position;
    qint64 length;
};

unsigned char Lower(unsigned char b) {
    return b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b + 0x20) : b;
}

// Characters no case folding touches, for which a byte compare is a compare without case.
bool Caseless(char16_t c) {
    return (c >= 0x3000 && c < 0xA000) || (c >= 0xF900 && c < 0xFB00) || (c >= 0xFF01 && c <= 0xFF20) ||
           (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c < 0xFFA0);
}

// Neither a CP932 lead byte nor a trail byte: a character on its own, after which a character
// always begins.
bool Cp932Resyncs(unsigned char b) {
    return !kCp932Lead[b] && !kCp932Trail[b];
}

// How one chunk is searched: in its bytes where the encoding and the needle allow, else in its
// decoded text.
class ChunkSearch {
public:
    // hidesEscapes: the text is searched as shown, without its escape sequences (a chunk that
    // holds any is searched in its decoded text).
    ChunkSearch(const LineMatcher& matcher, DocumentEncoding encoding, bool decodedOnly, bool hidesEscapes = false)
        : matcher_(matcher), encoding_(encoding), hidesEscapes_(hidesEscapes) {
        const FindQuery& query = matcher.Query();
        if (!matcher.IsUsable() || decodedOnly) return;
        if (query.regex) {
            // Decoding UTF-8 costs twice what matching it does; its bytes are matched as they
            // are, those of a file read as UTF-8 by choice or after a BOM once found valid.
            if (encoding == DocumentEncoding::Utf8 || encoding == DocumentEncoding::Utf8Bom)
                regex_ = Utf8Regex::Compile(query);
            return;
        }
        if (encoding != DocumentEncoding::Utf8 && encoding != DocumentEncoding::Utf8Bom &&
            encoding != DocumentEncoding::Cp932)
            return;
        bool letters = false;
        for (QChar c : query.needle) {
            const char16_t u = c.unicode();
            // Shown for bytes that are not these characters in the file.
            if (u == 0x2400 || u == 0xFFFD || u == 0x001A || u == 0) return;
            if (u < 0x80) {
                letters = letters || (Lower(static_cast<unsigned char>(u)) != u) || (u >= 'a' && u <= 'z');
            } else if (!query.matchCase && !Caseless(u)) {
                return;
            }
        }
        if (encoding == DocumentEncoding::Cp932) {
            QStringEncoder encoder("Shift_JIS");
            needle_ = encoder.encode(query.needle);
            if (encoder.hasError() || DecodeText(encoding, needle_.constData(), needle_.size(), false) != query.needle)
                return;
            cp932_ = true;
        } else {
            needle_ = query.needle.toUtf8();
        }
        fold_ = !query.matchCase && letters;
        byBytes_ = true;
    }

    // Whether the last Scan matched bytes (positions are bytes of the chunk) rather than the
    // decoded text (positions are code units of Text()).
    bool ByBytes() const { return lastByBytes_; }
    const QString& Text() const { return text_; }

    // The matches in data[0, size) (whole characters from a character boundary), appended to
    // *into when given; returns how many. Adds the lines a regular expression gave up on to
    // *gaveUp.
    qint64 Scan(const char* data, qint64 size, bool atEnd, std::vector<RawMatch>* into, qint64* gaveUp) {
        if (into) into->clear();
        const bool escapes = hidesEscapes_ && HoldsEscUnit(data, size);
        // A document indexed as UTF-8 is valid but for an unfinished character at its very end.
        lastByBytes_ =
            !escapes &&
            (byBytes_ || (regex_ && Utf8Regex::Matchable(data, size, encoding_ != DocumentEncoding::Utf8 || atEnd)));
        if (regex_ && lastByBytes_) {
            byteMatches_.clear();
            const qint64 count = regex_->Scan(data, size, into ? &byteMatches_ : nullptr, gaveUp);
            if (into)
                for (const ByteMatch& m : byteMatches_) into->push_back({m.byte, m.units});
            return count;
        }
        if (!lastByBytes_) {
            // Bytes indexed as UTF-8 are valid UTF-8 but for an unfinished character at the very
            // end, and Qt's own decoder is the faster one for them.
            if (escapes) {
                // Decoded first, as the document decodes its lines, then each line as shown.
                text_ = StripAnsiLines(DecodeText(encoding_, data, size, atEnd));
            } else if (encoding_ == DocumentEncoding::Utf8 && !atEnd) {
                text_ = QString::fromUtf8(data, size);
                if (std::memchr(data, 0, size_t(size))) text_.replace(QChar(u'\0'), QChar(0x2400));
            } else {
                text_ = DecodeText(encoding_, data, size, atEnd);
            }
            lineMatches_.clear();
            const qint64 count = matcher_.Scan(text_, into ? &lineMatches_ : nullptr, gaveUp);
            if (into)
                for (const LineMatch& m : lineMatches_) into->push_back({m.start, m.length});
            return count;
        }
        const qint64 n = needle_.size();
        const qint64 units = matcher_.Query().needle.size();
        qint64 count = 0;
        qint64 boundary = 0;
        for (qint64 at = NextCandidate(data, size, 0); at >= 0; at = NextCandidate(data, size, at)) {
            if (cp932_ && !AtBoundary(data, at, &boundary)) {
                ++at;
                continue;
            }
            if (into) into->push_back({at, units});
            ++count;
            at += n;
        }
        return count;
    }

private:
    // Whether data holds an ESC code unit (a byte, or a UTF-16 unit of either order).
    bool HoldsEscUnit(const char* data, qint64 size) const {
        if (encoding_ != DocumentEncoding::Utf16LE && encoding_ != DocumentEncoding::Utf16BE)
            return std::memchr(data, 0x1B, size_t(size)) != nullptr;
        const int low = encoding_ == DocumentEncoding::Utf16LE ? 0 : 1;
        for (qint64 i = 0; i + 1 < size; i += 2)
            if (data[i + low] == 0x1B && data[i + 1 - low] == 0) return true;
        return false;
    }
    // Text of whole lines (or a part that starts at a shown character) with each line's
    // sequences hidden; its line breaks kept.
    static QString StripAnsiLines(const QString& text) {
        QString shown;
        shown.reserve(text.size());
        qsizetype start = 0;
        const qsizetype size = text.size();
        for (qsizetype i = 0; i <= size; ++i) {
            if (i < size && text[i] != u'\r' && text[i] != u'\n') continue;
            shown.append(
                ParseAnsiLine(QStringView(text).mid(start, i - start)).Shown(QStringView(text).mid(start, i - start)));
            if (i < size) shown.append(text[i]);
            start = i + 1;
        }
        return shown;
    }

    // Whether the needle's bytes are at p (size bytes readable there), without case for ASCII
    // letters when folding (a CP932 double-byte character always exactly).
    bool Same(const unsigned char* p) const {
        const unsigned char* n = reinterpret_cast<const unsigned char*>(needle_.constData());
        const qint64 size = needle_.size();
        if (!fold_) return std::memcmp(p, n, size_t(size)) == 0;
        for (qint64 i = 0; i < size; ++i) {
            if (cp932_ && kCp932Lead[n[i]] && i + 1 < size) {
                if (p[i] != n[i] || p[i + 1] != n[i + 1]) return false;
                ++i;
            } else if (Lower(p[i]) != Lower(n[i])) {
                return false;
            }
        }
        return true;
    }

    // The first place at or after from where the needle's bytes are, or -1. The first and last
    // bytes of the needle are compared sixteen places at a time, and only where both agree are
    // the rest; a letter's case is dropped by setting its 0x20 bit, which lets a few other bytes
    // through to the full compare.
    qint64 NextCandidate(const char* data, qint64 size, qint64 from) const {
        const unsigned char* d = reinterpret_cast<const unsigned char*>(data);
        const qint64 n = needle_.size();
        const unsigned char* nb = reinterpret_cast<const unsigned char*>(needle_.constData());
        const unsigned char first = fold_ ? Lower(nb[0]) : nb[0];
        const unsigned char last = fold_ ? Lower(nb[n - 1]) : nb[n - 1];
        auto isLetter = [](unsigned char b) { return (b >= 'a' && b <= 'z'); };
        const unsigned char firstBit = fold_ && isLetter(first) ? 0x20 : 0;
        const unsigned char lastBit = fold_ && isLetter(last) ? 0x20 : 0;
        qint64 at = from;
#if defined(__SSE2__)
        const __m128i wantFirst = _mm_set1_epi8(char(first));
        const __m128i wantLast = _mm_set1_epi8(char(last));
        const __m128i setFirst = _mm_set1_epi8(char(firstBit));
        const __m128i setLast = _mm_set1_epi8(char(lastBit));
        for (; at + n - 1 + 16 <= size; at += 16) {
            const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + at)), setFirst);
            const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + at + n - 1)), setLast);
            unsigned mask =
                unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, wantFirst), _mm_cmpeq_epi8(b, wantLast))));
            while (mask != 0) {
                const qint64 k = at + __builtin_ctz(mask);
                if (Same(d + k)) return k;
                mask &= mask - 1;
            }
        }
#endif
        for (; at + n <= size; ++at) {
            if ((d[at] | firstBit) == first && (d[at + n - 1] | lastBit) == last && Same(d + at)) return at;
        }
        return -1;
    }

    // Whether position starts a character, walking from the last known boundary or from just
    // after the nearest byte that can only be a character on its own.
    static bool AtBoundary(const char* data, qint64 position, qint64* boundary) {
        const unsigned char* d = reinterpret_cast<const unsigned char*>(data);
        qint64 start = *boundary;
        for (qint64 q = position - 1; q >= *boundary; --q) {
            if (Cp932Resyncs(d[q])) {
                start = q + 1;
                break;
            }
        }
        qint64 i = start;
        while (i < position) i += (kCp932Lead[d[i]] && kCp932Trail[d[i + 1]]) ? 2 : 1;
        *boundary = i;
        return i == position;
    }

    const LineMatcher& matcher_;
    DocumentEncoding encoding_;
    bool hidesEscapes_ = false;
    bool byBytes_ = false;
    bool lastByBytes_ = false;
    bool fold_ = false;
    bool cp932_ = false;
    QByteArray needle_;
    QString text_;
    std::vector<LineMatch> lineMatches_;
    std::unique_ptr<Utf8Regex> regex_;
    std::vector<ByteMatch> byteMatches_;
};

// Walks a snapshot chunk by chunk and turns matches into offsets of the text.
class Searcher {
public:
    Searcher(const DocumentSnapshot& snapshot, const LineMatcher& matcher, const SearchControl& control)
        : s_(snapshot),
          search_(matcher, snapshot.Encoding(), control.decodedOnly, snapshot.HidesEscapes()),
          control_(control) {}

    SearchOutcome Outcome() const { return outcome_; }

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

    // The offset in the text of a match found in chunk by the last Scan.
    TextMatch Offset(const Chunk& chunk, const char* data, const RawMatch& raw) {
        if (search_.ByBytes()) {
            const qint64 byte = chunk.byteStart + raw.position;
            const qint64 line = s_.LineOfByte(byte);
            qint64 base = s_.LineCharStart(line);
            qint64 walkFrom = s_.LineByteStart(line) - chunk.byteStart;
            if (line == chunk.line) {
                base += chunk.unitsBefore;
                walkFrom = 0;
            }
            // Matches come in order, forward or backward: a line with many of them is walked
            // once, not once for each, from the last match looked at (both are character starts).
            if (!walk_.valid || walk_.line != line) walk_ = {true, line, walkFrom, 0};
            qint64 passed = 0;
            if (raw.position >= walk_.byte) {
                AdvanceUnits(s_.Encoding(), data, walk_.byte, raw.position, kAll, false, &passed);
                walk_.units += passed;
            } else {
                AdvanceUnits(s_.Encoding(), data, raw.position, walk_.byte, kAll, false, &passed);
                walk_.units -= passed;
            }
            walk_.byte = raw.position;
            return {base + walk_.units, raw.length};
        }
        if (lineStartsOf_ != &chunk || lineStartsData_ != data) {
            // Where each line of the decoded chunk begins; CR LF is one break.
            lineStarts_.assign(1, 0);
            const QString& text = search_.Text();
            const qsizetype size = text.size();
            for (qsizetype i = 0; i < size; ++i) {
                const char16_t u = text[i].unicode();
                if (u == u'\r' && i + 1 < size && text[i + 1] == u'\n') ++i;
                if (u == u'\r' || u == u'\n') lineStarts_.push_back(i + 1);
            }
            lineStartsOf_ = &chunk;
            lineStartsData_ = data;
        }
        const qint64 k =
            std::upper_bound(lineStarts_.begin(), lineStarts_.end(), raw.position) - lineStarts_.begin() - 1;
        const qint64 line = chunk.line + k;
        const qint64 base = s_.LineCharStart(line) + (k == 0 ? chunk.unitsBefore : 0);
        return {base + raw.position - lineStarts_[size_t(k)], raw.length};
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
        lineStartsOf_ = nullptr;
        walk_.valid = false;
        const bool more = visit(chunk, data);
        if (control_.progress) {
            const qint64 done = backward ? spanEnd - chunk.byteStart : chunk.byteEnd - spanStart;
            control_.progress(done, spanEnd - spanStart);
        }
        return more;
    }

    // The windows of one line: the whole line with its break when it fits two chunks, else
    // windows of about a chunk cut at character boundaries.
    bool WindowsOf(qint64 line, std::vector<Chunk>* windows) {
        windows->clear();
        const qint64 start = s_.LineByteStart(line);
        const qint64 end = s_.NextLineStart(line);
        if (end - start <= 2 * kChunkBytes) {
            windows->push_back({start, end, line, 0});
            return true;
        }
        qint64 at = start;
        qint64 units = 0;
        // Where the line's sequences stand at each window's start, for counting its shown units.
        AnsiGrammar windowGrammar;
        while (at < end) {
            if (Stopped()) return false;
            qint64 cut = end;
            if (end - at > 2 * kChunkBytes) {
                const char* data = nullptr;
                const qint64 readEnd = std::min(end, at + kChunkBytes + 8);
                if (!s_.Read(at, readEnd, &walkBuffer_, &data)) {
                    outcome_ = SearchOutcome::Stale;
                    return false;
                }
                cut = at + Boundary(data, kChunkBytes);
                qint64 passed = 0;
                AdvanceUnits(s_.Encoding(), data, 0, cut - at, kAll, false, &passed,
                             s_.HidesEscapes() ? &windowGrammar : nullptr);
                windows->push_back({at, cut, line, units});
                units += passed;
            } else {
                windows->push_back({at, cut, line, units});
            }
            at = cut;
        }
        return true;
    }

    // A character boundary at or before wanted in data, which begins at one.
    qint64 Boundary(const char* data, qint64 wanted) const {
        const unsigned char* d = reinterpret_cast<const unsigned char*>(data);
        switch (s_.Encoding()) {
        case DocumentEncoding::Utf8:
        case DocumentEncoding::Utf8Bom: {
            qint64 b = wanted;
            while (b > 1 && (d[b] & 0xC0) == 0x80) --b;
            return b;
        }
        case DocumentEncoding::Utf16LE:
        case DocumentEncoding::Utf16BE: {
            qint64 b = wanted & ~qint64(1);
            const bool big = s_.Encoding() == DocumentEncoding::Utf16BE;
            const char16_t before = big ? char16_t((d[b - 2] << 8) | d[b - 1]) : char16_t(d[b - 2] | (d[b - 1] << 8));
            if (before >= 0xD800 && before <= 0xDBFF) b -= 2;
            return b;
        }
        case DocumentEncoding::Cp932: {
            qint64 start = 0;
            for (qint64 q = wanted - 1; q > 0; --q) {
                if (Cp932Resyncs(d[q])) {
                    start = q + 1;
                    break;
                }
            }
            qint64 i = start;
            qint64 last = start;
            while (i < wanted) {
                last = i;
                i += (kCp932Lead[d[i]] && kCp932Trail[d[i + 1]]) ? 2 : 1;
            }
            return i == wanted ? i : std::max<qint64>(1, last);
        }
        case DocumentEncoding::EucJp: {
            // Every byte of a multi-byte character is 0x80 or above: a character starts after any
            // byte below.
            qint64 b = wanted;
            while (b > 1 && d[b - 1] >= 0x80) --b;
            return b > 1 ? b : wanted;
        }
        case DocumentEncoding::Iso2022Jp: {
            // A window decodes from a designation it holds itself: it starts at an escape.
            for (qint64 b = wanted; b > 0; --b)
                if (d[b] == 0x1B) return b;
            return wanted;
        }
        }
        return wanted;
    }

    const DocumentSnapshot& s_;
    ChunkSearch search_;
    const SearchControl& control_;
    SearchOutcome outcome_ = SearchOutcome::Done;
    std::vector<char> buffer_;
    std::vector<char> walkBuffer_;
    std::vector<qint64> lineStarts_;
    const Chunk* lineStartsOf_ = nullptr;
    const char* lineStartsData_ = nullptr;
    // The line of windows that a regular expression last gave up on, counted once.
    qint64 gaveUpWindowsOf_ = -1;
    // How far Offset has walked the line of the last match in bytes: to byte of the chunk,
    // passing units code units from where it began.
    struct Walked {
        bool valid = false;
        qint64 line = 0;
        qint64 byte = 0;
        qint64 units = 0;
    } walk_;
};

}  // namespace

namespace {

// Counts lines [first, end); reports progress only when told to.
MatchCount CountPart(const DocumentSnapshot& snapshot, const LineMatcher& matcher, qint64 first, qint64 end,
                     const SearchControl& control) {
    MatchCount count;
    Searcher searcher(snapshot, matcher, control);
    const qint64 lastLine = snapshot.LineCount() - 1;
    searcher.Walk(first, end, false, [&](const Chunk& chunk, const char* data) {
        const bool open = chunk.line == lastLine;
        const qint64 found = searcher.Scan(chunk, data, nullptr, open ? &count.openGaveUp : &count.closedGaveUp);
        (open ? count.open : count.closed) += found;
        return true;
    });
    count.outcome = searcher.Outcome();
    return count;
}

}  // namespace

MatchCount CountMatches(const DocumentSnapshot& snapshot, const LineMatcher& matcher, qint64 fromLine,
                        const SearchControl& control) {
    if (!matcher.IsUsable() || fromLine >= snapshot.LineCount()) return {};
    const qint64 first = std::max<qint64>(0, fromLine);
    const qint64 lines = snapshot.LineCount();
    const qint64 start = snapshot.LineByteStart(first);
    // A large text is counted in two halves at once, one on a helper thread: decoding and
    // matching a regular expression cost far more than reading, and a second core halves them.
    const qint64 split = snapshot.LineOfByte(start + (snapshot.ByteSize() - start) / 2);
    const bool halves = std::thread::hardware_concurrency() > 1 && snapshot.ByteSize() - start > kParallelBytes &&
                        split > first && split < lines - 1;
    if (!halves) return CountPart(snapshot, matcher, first, lines, control);
    // Progress comes from the first half alone, as if it were the whole (one thread reports).
    SearchControl quiet;
    quiet.cancelled = control.cancelled;
    quiet.decodedOnly = control.decodedOnly;
    SearchControl reporting;
    reporting.cancelled = control.cancelled;
    reporting.decodedOnly = control.decodedOnly;
    if (control.progress)
        reporting.progress = [&control](qint64 done, qint64 total) { control.progress(2 * done, 2 * total); };
    MatchCount second;
    // A matcher of its own: copies of one share the compiled expression.
    std::thread helper(
        [&, own = LineMatcher(matcher.Query())] { second = CountPart(snapshot, own, split, lines, quiet); });
    MatchCount count = CountPart(snapshot, matcher, first, split, reporting);
    helper.join();
    if (count.outcome == SearchOutcome::Done) count.outcome = second.outcome;
    count.closed += second.closed;
    count.open += second.open;
    count.closedGaveUp += second.closedGaveUp;
    count.openGaveUp += second.openGaveUp;
    return count;
}

FindResult FindMatch(const DocumentSnapshot& snapshot, const LineMatcher& matcher, qint64 from, bool forward,
                     const SearchControl& control) {
    FindResult result;
    if (!matcher.IsUsable()) return result;
    Searcher searcher(snapshot, matcher, control);
    const qint64 lines = snapshot.LineCount();
    const qint64 fromLine = snapshot.LineOfOffset(std::max<qint64>(0, from));
    std::vector<RawMatch> raws;
    // The first pass takes a match on the near side of from; the second, after wrapping, any.
    bool wrapped = false;
    auto take = [&](const Chunk& chunk, const char* data) {
        if (searcher.Scan(chunk, data, &raws) == 0) return true;
        if (forward) {
            for (const RawMatch& raw : raws) {
                const TextMatch match = searcher.Offset(chunk, data, raw);
                if (wrapped || match.offset >= from) {
                    result.match = match;
                    return false;
                }
            }
        } else {
            for (auto raw = raws.rbegin(); raw != raws.rend(); ++raw) {
                const TextMatch match = searcher.Offset(chunk, data, *raw);
                if (wrapped || match.offset < from) {
                    result.match = match;
                    return false;
                }
            }
        }
        return true;
    };
    if (forward) {
        searcher.Walk(fromLine, lines, false, take);
        if (!result.match && searcher.Outcome() == SearchOutcome::Done) {
            wrapped = true;
            searcher.Walk(0, fromLine + 1, false, take);
        }
    } else {
        searcher.Walk(0, fromLine + 1, true, take);
        if (!result.match && searcher.Outcome() == SearchOutcome::Done) {
            wrapped = true;
            searcher.Walk(fromLine, lines, true, take);
        }
    }
    result.outcome = searcher.Outcome();
    result.wrapped = wrapped && result.match.has_value();
    if (result.outcome != SearchOutcome::Done) result.match.reset();
    return result;
}

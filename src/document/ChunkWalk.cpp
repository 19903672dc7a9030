/*
 * Cuts a line too long for one search chunk into windows of about a chunk each, ending at
 * character boundaries of the document's encoding. Each window records how many shown units of the
 * line come before it. WindowsOf reads each window's bytes through the snapshot, asks Boundary
 * where to cut, and counts the units up to that cut. When the snapshot hides escapes, one grammar
 * carries the sequence state from window to window. A failed read marks the walk Stale.
 */
#include "ChunkWalk.h"

#include "TextGrammar.h"

#include <limits>

using namespace TextGrammar;

namespace {

constexpr qint64 kAll = std::numeric_limits<qint64>::max();

}  // namespace

bool ChunkWalker::WindowsOf(qint64 line, std::vector<Chunk>* windows) {
    windows->clear();
    const qint64 start = s_.LineByteStart(line);
    const qint64 end = s_.NextLineStart(line);
    // A line of up to two chunks, its break included, stays one window.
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
        // The last stretch, at most two chunks, is kept whole: a 3.5 MiB line gives cuts near 1
        // MiB and 2 MiB, then one 1.5 MiB window.
        if (end - at > 2 * kChunkBytes) {
            const char* data = nullptr;
            // The 8 extra bytes let Boundary look at d[wanted] and the byte after it.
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

qint64 ChunkWalker::Boundary(const char* data, qint64 wanted) const {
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
        // A high surrogate just before the cut is moved into the next window with its pair.
        if (before >= 0xD800 && before <= 0xDBFF) b -= 2;
        return b;
    }
    case DocumentEncoding::Cp932: {
        qint64 start = 0;
        // Finds the last byte before the cut where CP932 decoding resyncs, then walks whole
        // characters forward from there. If a two-byte character straddles wanted, the cut falls
        // at its start.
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
        // When every byte back to the first is 0x80 or above, no start was found and the cut stays
        // at wanted.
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

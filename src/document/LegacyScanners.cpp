#include "ScanParts.h"
#include "TextGrammar.h"

#include <QtGlobal>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace TextGrammar;

namespace ScanParts {

namespace {

#if defined(__SSE2__)
// Blocks of ASCII (most of a log, even a Japanese one) need no byte-by-byte walk, in any encoding
// whose lead bytes are all above 0x7F: from a character boundary, 16 bytes below 0x80 are 16 ASCII
// characters. Takes the 16 bytes at d + i into lines when all are ASCII: returns 16, or 0 when one
// is not, or -1 when the index is full.
template <typename Lines>
inline int AsciiBlock(const unsigned char* d, qint64 i, Lines& lines, bool prevCr) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    if (_mm_movemask_epi8(v) != 0) return 0;
    unsigned breaks = unsigned(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')))));
    unsigned from = 0;
    while (breaks != 0) {
        const unsigned p = unsigned(__builtin_ctz(breaks));
        breaks &= breaks - 1;
        lines.Add(qint64(p - from));
        const qint64 q = i + p;
        if (!lines.Break(q, 1, d[q] == '\n' && (q > 0 ? d[q - 1] == '\r' : prevCr))) return -1;
        from = p + 1;
    }
    lines.Add(qint64(16 - from));
    return 16;
}
#endif

}  // namespace

// UTF-8 with invalid bytes: each maximal subpart counts one code unit, the U+FFFD it is shown as.
template <typename Lines>
ScanOutcome ScanUtf8Lenient(const unsigned char* d, qint64 end, Lines& lines, bool prevCr) {
    qint64 i = 0;
    while (i < end) {
#if defined(__SSE2__)
        if (end - i >= 16) {
            const int taken = AsciiBlock(d, i, lines, prevCr);
            if (taken < 0) return ScanOutcome::TooManyLines;
            if (taken > 0) {
                i += taken;
                continue;
            }
        }
#endif
        const unsigned char b = d[i];
        if (b < 0x80) {
            if (IsBreakByte(b)) {
                if (!lines.Break(i, 1, b == '\n' && (i > 0 ? d[i - 1] == '\r' : prevCr)))
                    return ScanOutcome::TooManyLines;
            } else {
                lines.Add(1);
            }
            ++i;
            continue;
        }
        const Utf8Char c = ReadUtf8Char(d + i, end - i);
        if (c.length == 0) break;  // its last bytes may still come
        lines.Add(Utf8CharUnits(c));
        i += c.length;
    }
    lines.Finish(i);
    return ScanOutcome::Done;
}

template <typename Lines>
ScanOutcome ScanCp932(const unsigned char* d, qint64 end, Lines& lines, bool prevCr) {
    qint64 i = 0;
    while (i < end) {
#if defined(__SSE2__)
        if (end - i >= 16) {
            const int taken = AsciiBlock(d, i, lines, prevCr);
            if (taken < 0) return ScanOutcome::TooManyLines;
            if (taken > 0) {
                i += taken;
                continue;
            }
        }
#endif
        const unsigned char b = d[i];
        if (kCp932Lead[b]) {
            if (i + 1 == end) break;  // its trail byte may still come
            i += kCp932Trail[d[i + 1]] ? 2 : 1;
            lines.Add(1);
        } else if (IsBreakByte(b)) {
            if (!lines.Break(i, 1, b == '\n' && (i > 0 ? d[i - 1] == '\r' : prevCr))) return ScanOutcome::TooManyLines;
            ++i;
        } else {
            lines.Add(1);
            ++i;
        }
    }
    lines.Finish(i);
    return ScanOutcome::Done;
}

template <typename Lines>
ScanOutcome ScanEucJp(const unsigned char* d, qint64 end, Lines& lines, bool prevCr) {
    qint64 i = 0;
    while (i < end) {
#if defined(__SSE2__)
        if (end - i >= 16) {
            const int taken = AsciiBlock(d, i, lines, prevCr);
            if (taken < 0) return ScanOutcome::TooManyLines;
            if (taken > 0) {
                i += taken;
                continue;
            }
        }
#endif
        const unsigned char b = d[i];
        if (b >= 0x80) {
            // Two-byte characters come in runs; walk the run without looking for breaks, which are
            // never inside one.
            qint64 units = 0;
            while (i < end && d[i] >= 0x80) {
                const int n = EucJpLength(d + i, end - i);
                if (n == 0) break;
                i += n;
                ++units;
            }
            lines.Add(units);
            if (i < end && d[i] >= 0x80) break;  // its last bytes may still come
        } else if (IsBreakByte(b)) {
            if (!lines.Break(i, 1, b == '\n' && (i > 0 ? d[i - 1] == '\r' : prevCr))) return ScanOutcome::TooManyLines;
            ++i;
        } else {
            lines.Add(1);
            ++i;
        }
    }
    lines.Finish(i);
    return ScanOutcome::Done;
}

ScanOutcome ScanIso2022(const unsigned char* d, qint64 end, ScanState& state, LineSink& sink, bool prevCr) {
    LineBuilder lines(state, sink, state.position, d, end);
    uint8_t set = state.shift;
    qint64 i = 0;
    while (i < end) {
        const unsigned char b = d[i];
        if (IsBreakByte(b)) {
            if (!lines.Break(i, 1, b == '\n' && (i > 0 ? d[i - 1] == '\r' : prevCr))) return ScanOutcome::TooManyLines;
            // Every line starts in ASCII, whatever the one before left designated.
            set = kAscii;
            ++i;
            continue;
        }
        const Iso2022Char c = Iso2022Next(set, d + i, end - i);
        if (c.length == 0) break;  // the rest of an escape or a pair may still come
        lines.Add(c.units);
        i += c.length;
        set = c.set;
    }
    lines.Finish(i);
    state.shift = set;
    return ScanOutcome::Done;
}

template <typename Lines>
ScanOutcome ScanUtf16(const unsigned char* d, qint64 end, Lines& lines, bool prevCr, bool bigEndian) {
    const int hi = bigEndian ? 0 : 1;
    const int lo = 1 - hi;
    auto unitAt = [&](qint64 q) { return unsigned(d[q + hi]) << 8 | d[q + lo]; };
    qint64 i = 0;
    while (end - i >= 2) {
#if defined(__SSE2__)
        if (end - i >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
            const short lfUnit = short(bigEndian ? 0x0A00 : 0x000A);
            const short crUnit = short(bigEndian ? 0x0D00 : 0x000D);
            const __m128i breaks =
                _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16(lfUnit)), _mm_cmpeq_epi16(v, _mm_set1_epi16(crUnit)));
            if (_mm_movemask_epi8(breaks) == 0) {
                lines.Add(8);
                i += 16;
                continue;
            }
        }
#endif
        const unsigned u = unitAt(i);
        if (u == '\n' || u == '\r') {
            if (!lines.Break(i, 2, u == '\n' && (i >= 2 ? unitAt(i - 2) == '\r' : prevCr)))
                return ScanOutcome::TooManyLines;
        } else {
            lines.Add(1);
        }
        i += 2;
    }
    lines.Finish(i);
    return ScanOutcome::Done;
}

// The serial scan drives a LineBuilder; a chunk scanned on its own, a BreakRecorder.
template ScanOutcome ScanUtf8Lenient<LineBuilder>(const unsigned char*, qint64, LineBuilder&, bool);
template ScanOutcome ScanCp932<LineBuilder>(const unsigned char*, qint64, LineBuilder&, bool);
template ScanOutcome ScanEucJp<LineBuilder>(const unsigned char*, qint64, LineBuilder&, bool);
template ScanOutcome ScanUtf16<LineBuilder>(const unsigned char*, qint64, LineBuilder&, bool, bool);
template ScanOutcome ScanUtf8Lenient<BreakRecorder>(const unsigned char*, qint64, BreakRecorder&, bool);
template ScanOutcome ScanCp932<BreakRecorder>(const unsigned char*, qint64, BreakRecorder&, bool);
template ScanOutcome ScanEucJp<BreakRecorder>(const unsigned char*, qint64, BreakRecorder&, bool);
template ScanOutcome ScanUtf16<BreakRecorder>(const unsigned char*, qint64, BreakRecorder&, bool, bool);

}  // namespace ScanParts

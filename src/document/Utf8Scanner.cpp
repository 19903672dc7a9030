#include "ScanParts.h"
#include "TextGrammar.h"

#include <QtGlobal>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace TextGrammar;
using namespace ScanParts;

namespace {

#if defined(__x86_64__) || defined(__i386__)
#define KELMORA_SSSE3 1
#include <tmmintrin.h>

// UTF-8 validation sixteen bytes at a time (the "lookup" method of Keiser and Lemire, "Validating
// UTF-8 In Less Than One Instruction Per Byte", 2021): every error shows as a set bit, judged from
// each byte, the one before it and the high bits of the two before that.
constexpr uint8_t kTooShort = 1 << 0;
constexpr uint8_t kTooLong = 1 << 1;
constexpr uint8_t kOverlong3 = 1 << 2;
constexpr uint8_t kTooLarge = 1 << 3;
constexpr uint8_t kSurrogate = 1 << 4;
constexpr uint8_t kOverlong2 = 1 << 5;
constexpr uint8_t kTooLarge1000 = 1 << 6;
constexpr uint8_t kOverlong4 = 1 << 6;
constexpr uint8_t kTwoConts = 1 << 7;
constexpr uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

__attribute__((target("ssse3"))) inline __m128i Utf8Errors(__m128i input, __m128i previous) {
    // clang-format off
    // Indexed by the high nibble of the byte before.
    const __m128i byte1HighTable = _mm_setr_epi8(
        kTooLong, kTooLong, kTooLong, kTooLong,                           // 0_______ (ASCII)
        kTooLong, kTooLong, kTooLong, kTooLong,
        kTwoConts, kTwoConts, kTwoConts, kTwoConts,                       // 10______
        char(kTooShort | kOverlong2),                                     // 1100____
        kTooShort,                                                        // 1101____
        char(kTooShort | kOverlong3 | kSurrogate),                        // 1110____
        char(kTooShort | kTooLarge | kTooLarge1000 | kOverlong4));        // 1111____
    // Indexed by the low nibble of the byte before.
    const __m128i byte1LowTable = _mm_setr_epi8(
        char(kCarry | kOverlong3 | kOverlong2 | kOverlong4),              // ____0000
        char(kCarry | kOverlong2),                                        // ____0001
        char(kCarry), char(kCarry),                                       // ____001_
        char(kCarry | kTooLarge),                                         // ____0100
        char(kCarry | kTooLarge | kTooLarge1000),                         // ____0101
        char(kCarry | kTooLarge | kTooLarge1000),                         // ____011_
        char(kCarry | kTooLarge | kTooLarge1000),
        char(kCarry | kTooLarge | kTooLarge1000),                         // ____1___
        char(kCarry | kTooLarge | kTooLarge1000),
        char(kCarry | kTooLarge | kTooLarge1000),
        char(kCarry | kTooLarge | kTooLarge1000),
        char(kCarry | kTooLarge | kTooLarge1000),
        char(kCarry | kTooLarge | kTooLarge1000 | kSurrogate),            // ____1101
        char(kCarry | kTooLarge | kTooLarge1000),
        char(kCarry | kTooLarge | kTooLarge1000));
    // Indexed by the high nibble of the byte itself.
    const __m128i byte2HighTable = _mm_setr_epi8(
        kTooShort, kTooShort, kTooShort, kTooShort,                       // 0_______ (ASCII)
        kTooShort, kTooShort, kTooShort, kTooShort,
        char(kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4),  // 1000____
        char(kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge),                   // 1001____
        char(kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge),                   // 101_____
        char(kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge),
        kTooShort, kTooShort, kTooShort, kTooShort);                      // 11______
    // clang-format on
    const __m128i low4 = _mm_set1_epi8(0x0F);
    const __m128i prev1 = _mm_alignr_epi8(input, previous, 15);
    const __m128i byte1High = _mm_shuffle_epi8(byte1HighTable, _mm_and_si128(_mm_srli_epi16(prev1, 4), low4));
    const __m128i byte1Low = _mm_shuffle_epi8(byte1LowTable, _mm_and_si128(prev1, low4));
    const __m128i byte2High = _mm_shuffle_epi8(byte2HighTable, _mm_and_si128(_mm_srli_epi16(input, 4), low4));
    const __m128i special = _mm_and_si128(_mm_and_si128(byte1High, byte1Low), byte2High);
    const __m128i third = _mm_subs_epu8(_mm_alignr_epi8(input, previous, 14), _mm_set1_epi8(char(0xE0 - 0x80)));
    const __m128i fourth = _mm_subs_epu8(_mm_alignr_epi8(input, previous, 13), _mm_set1_epi8(char(0xF0 - 0x80)));
    const __m128i must23 = _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(char(0x80)));
    return _mm_xor_si128(must23, special);
}

// The last bytes of a block that start a character the block does not finish.
__attribute__((target("ssse3"))) inline __m128i Utf8Unfinished(__m128i input) {
    // A lead byte of two bytes in the last place, of three in the last two, of four in the last three.
    const __m128i limits =
        _mm_setr_epi8(char(255), char(255), char(255), char(255), char(255), char(255), char(255), char(255), char(255),
                      char(255), char(255), char(255), char(255), char(0xF0 - 1), char(0xE0 - 1), char(0xC0 - 1));
    return _mm_subs_epu8(input, limits);
}

// The validation of a stream of blocks: the bytes before the next one, what they left unfinished,
// and every error so far.
struct Utf8Check {
    __m128i previous = _mm_setzero_si128();
    __m128i unfinished = _mm_setzero_si128();
    __m128i errors = _mm_setzero_si128();
    unsigned blocks = 0;  // blocks read with bytes above ASCII
};

__attribute__((target("ssse3,popcnt"))) inline bool Utf8Failed(const Utf8Check& check) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(check.errors, _mm_setzero_si128())) != 0xFFFF;
}

// Whether to give up on text that is not UTF-8 now rather than scan all of it first: checked
// every 256 blocks above ASCII.
__attribute__((target("ssse3,popcnt"))) inline bool Utf8FailedSoFar(const Utf8Check& check, quint64 high) {
    return high != 0 && (check.blocks & 255) == 0 && Utf8Failed(check);
}

// Sixty-four bytes at a time: one mask of each kind per block (bit k for byte k), so a line
// costs one trip through a break loop and a block of plain ASCII without a break almost nothing.
struct Utf8Block {
    quint64 high = 0;  // bytes above ASCII
    quint64 lfs = 0;
    quint64 crs = 0;
    quint64 cont = 0;  // continuation bytes
    quint64 four = 0;  // leads of four bytes, whose characters are two code units
};

// Reads the block at p into its masks and validates it after the bytes check has seen.
__attribute__((target("ssse3,popcnt"))) inline Utf8Block ReadUtf8Block(const unsigned char* p, Utf8Check& check) {
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i contLimit = _mm_set1_epi8(char(0xC0));  // signed: 80..BF are below it
    const __m128i fourLimit = _mm_set1_epi8(char(0xEF));  // signed: F0..FF are above it
    Utf8Block b;
    __m128i v[4];
    for (int k = 0; k < 4; ++k) {
        v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        b.high |= quint64(unsigned(_mm_movemask_epi8(v[k]))) << (16 * k);
        b.lfs |= quint64(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v[k], lf)))) << (16 * k);
        b.crs |= quint64(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v[k], cr)))) << (16 * k);
    }
    if (b.high == 0) {
        check.errors = _mm_or_si128(check.errors, check.unfinished);
        check.previous = v[3];
        return b;
    }
    for (int k = 0; k < 4; ++k) {
        if (((b.high >> (16 * k)) & 0xFFFF) == 0) {
            check.errors = _mm_or_si128(check.errors, check.unfinished);
        } else {
            check.errors = _mm_or_si128(check.errors, Utf8Errors(v[k], check.previous));
            check.unfinished = Utf8Unfinished(v[k]);
            b.cont |= quint64(unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(v[k], contLimit)))) << (16 * k);
            b.four |= quint64(unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(v[k], fourLimit)))) << (16 * k);
        }
        check.previous = v[k];
    }
    b.four &= b.high;
    ++check.blocks;
    return b;
}

// The code units of the block's bytes in mask: one for each byte but continuation bytes, and one
// more for a four-byte lead.
__attribute__((target("ssse3,popcnt"))) inline qint64 Utf8Units(const Utf8Block& b, quint64 mask) {
    return __builtin_popcountll(mask) - __builtin_popcountll(b.cont & mask) + __builtin_popcountll(b.four & mask);
}

// Calls take(p, units) for each line break of the block in order, units being those of the bytes
// since the break before it (or the block's start), and sets *after to those after the last one.
// False as soon as take is.
template <typename Take>
__attribute__((target("ssse3,popcnt"))) inline bool EachUtf8Break(const Utf8Block& b, Take&& take, qint64* after) {
    quint64 breaks = b.lfs | b.crs;
    unsigned from = 0;
    while (breaks != 0) {
        const unsigned p = unsigned(__builtin_ctzll(breaks));
        breaks &= breaks - 1;
        if (!take(p, Utf8Units(b, ((quint64(1) << p) - 1) & ~((quint64(1) << from) - 1)))) return false;
        from = p + 1;
    }
    *after = Utf8Units(b, from >= 64 ? 0 : ~((quint64(1) << from) - 1));
    return true;
}
#endif

// Strict UTF-8: vectorised line breaks and code-unit counts, validation by the vector method when
// the processor has SSSE3 and POPCNT (every x86-64 since 2008), else by the automaton.
template <bool kVectorCheck>
__attribute__((always_inline)) inline ScanOutcome ScanUtf8StrictWith(const unsigned char* d, qint64 end,
                                                                     ScanState& state, LineSink& sink, bool prevCr) {
    LineBuilder lines(state, sink, state.position, d, end);
    qint64 i = 0;
    uint8_t dfa = kAccept;
    // Where the character being read started, for an unfinished one at the end.
    qint64 lead = i;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i contLimit = _mm_set1_epi8(char(0xC0));  // signed: 80..BF are below it
    const __m128i fourLimit = _mm_set1_epi8(char(0xEF));  // signed: F0..FF are above it
#if defined(KELMORA_SSSE3)
    Utf8Check check;
#endif
    if constexpr (kVectorCheck) {
#if defined(KELMORA_SSSE3)
        while (end - i >= 64) {
            const Utf8Block b = ReadUtf8Block(d + i, check);
            if ((b.high | b.lfs | b.crs) == 0) {
                lines.Add(64);
                i += 64;
                continue;
            }
            if (Utf8FailedSoFar(check, b.high)) return ScanOutcome::NotUtf8;
            qint64 after = 0;
            const bool closed = EachUtf8Break(
                b,
                [&](unsigned p, qint64 units) {
                    lines.Add(units);
                    const qint64 q = i + p;
                    return lines.Break(q, 1, d[q] == '\n' && (q > 0 ? d[q - 1] == '\r' : prevCr));
                },
                &after);
            if (!closed) return ScanOutcome::TooManyLines;
            lines.Add(after);
            i += 64;
        }
#endif
    }
    while (end - i >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const unsigned high = unsigned(_mm_movemask_epi8(v));
        unsigned breaks = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
        if constexpr (kVectorCheck) {
#if defined(KELMORA_SSSE3)
            // The last bytes, fewer than a block.
            if (high == 0) {
                check.errors = _mm_or_si128(check.errors, check.unfinished);
            } else {
                check.errors = _mm_or_si128(check.errors, Utf8Errors(v, check.previous));
                check.unfinished = Utf8Unfinished(v);
            }
            check.previous = v;
            if (high == 0 && breaks == 0) {
                lines.Add(16);
                i += 16;
                continue;
            }
#endif
        } else if (high == 0) {
            if (dfa != kAccept) return ScanOutcome::NotUtf8;
            if (breaks == 0) {
                lines.Add(16);
                i += 16;
                continue;
            }
        } else {
            for (int k = 0; k < 16; ++k) {
                if (dfa == kAccept) lead = i + k;
                dfa = Utf8Step(dfa, d[i + k]);
                if (dfa == kReject) return ScanOutcome::NotUtf8;
            }
        }
        const unsigned cont = high ? unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(v, contLimit))) : 0;
        const unsigned four = high ? unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(v, fourLimit))) & high : 0;
        unsigned from = 0;
        while (breaks != 0) {
            const unsigned p = unsigned(__builtin_ctz(breaks));
            breaks &= breaks - 1;
            const unsigned span = ((1u << p) - 1) & ~((1u << from) - 1);
            lines.Add(qint64(p - from) - __builtin_popcount(cont & span) + __builtin_popcount(four & span));
            const qint64 q = i + p;
            if (!lines.Break(q, 1, d[q] == '\n' && (q > 0 ? d[q - 1] == '\r' : prevCr)))
                return ScanOutcome::TooManyLines;
            from = p + 1;
        }
        const unsigned rest = from >= 16 ? 0u : (0xFFFFu & ~((1u << from) - 1));
        lines.Add(qint64(16 - from) - __builtin_popcount(cont & rest) + __builtin_popcount(four & rest));
        i += 16;
    }
    if constexpr (kVectorCheck) {
#if defined(KELMORA_SSSE3)
        if (Utf8Failed(check)) return ScanOutcome::NotUtf8;
#endif
        // A character the vector part left unfinished is read again by the automaton, from its
        // lead byte, taking back what that byte counted.
        qint64 back = i;
        while (back > 0 && i - back < 3 && (d[back - 1] & 0xC0) == 0x80) --back;
        if (back > 0 && d[back - 1] >= 0xC0) {
            --back;
            lines.Add(-Utf8ByteUnits(d[back]));
            i = back;
        }
    }
#endif
    qint64 units = 0;
    for (; i < end; ++i) {
        const unsigned char b = d[i];
        if (dfa == kAccept) lead = i;
        dfa = Utf8Step(dfa, b);
        if (dfa == kReject) return ScanOutcome::NotUtf8;
        if (IsBreakByte(b)) {
            lines.Add(units);
            units = 0;
            if (!lines.Break(i, 1, b == '\n' && (i > 0 ? d[i - 1] == '\r' : prevCr))) return ScanOutcome::TooManyLines;
        } else {
            units += Utf8ByteUnits(b);
        }
    }
    lines.Add(units);
    if (dfa != kAccept) {
        // The character at lead is unfinished: leave it for the next scan, taking back what its
        // lead byte added.
        lines.Add(-Utf8ByteUnits(d[lead]));
        lines.Finish(lead);
    } else {
        lines.Finish(end);
    }
    return ScanOutcome::Done;
}

#if defined(KELMORA_SSSE3)
__attribute__((target("ssse3,popcnt"))) ScanOutcome ScanUtf8StrictVector(const unsigned char* d, qint64 end,
                                                                         ScanState& state, LineSink& sink,
                                                                         bool prevCr) {
    return ScanUtf8StrictWith<true>(d, end, state, sink, prevCr);
}
#endif

ScanOutcome ScanUtf8StrictPlain(const unsigned char* d, qint64 end, ScanState& state, LineSink& sink, bool prevCr) {
    return ScanUtf8StrictWith<false>(d, end, state, sink, prevCr);
}

}  // namespace

namespace ScanParts {

bool HasVectorUtf8() {
#if defined(KELMORA_SSSE3)
    static const bool vector = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
    return vector;
#else
    return false;
#endif
}

ScanOutcome ScanUtf8Strict(const unsigned char* d, qint64 end, ScanState& state, LineSink& sink, bool prevCr) {
#if defined(KELMORA_SSSE3)
    if (HasVectorUtf8()) return ScanUtf8StrictVector(d, end, state, sink, prevCr);
#endif
    return ScanUtf8StrictPlain(d, end, state, sink, prevCr);
}

}  // namespace ScanParts

namespace {

#if defined(KELMORA_SSSE3)
__attribute__((target("ssse3,popcnt"))) bool ScanUtf8ChunkVector(const unsigned char* d, qint64 size,
                                                                 const char (&before)[16], qint64 maxBreaks,
                                                                 ChunkScan& scan) {
    Utf8Check check;
    check.previous = _mm_loadu_si128(reinterpret_cast<const __m128i*>(before));
    // A character the bytes before left unfinished must be finished by the first ones here.
    check.unfinished = Utf8Unfinished(check.previous);
    quint64 crBefore = before[15] == '\r' ? 1 : 0;
    // Room for a block's breaks past outLimit; the list grows as a chunk needs, up to maxBreaks.
    constexpr qint64 kFirstRoom = 4096;
    if (qint64(scan.breaks.size()) < std::min(kFirstRoom, maxBreaks) + 64)
        scan.breaks.resize(size_t(std::min(kFirstRoom, maxBreaks) + 64));
    ChunkBreak* out = scan.breaks.data();
    ChunkBreak* outLimit = out + std::min(qint64(scan.breaks.size()) - 64, maxBreaks);
    qint64 units = 0;
    for (qint64 i = 0; i < size; i += 64) {
        const Utf8Block b = ReadUtf8Block(d + i, check);
        const quint64 joins = b.lfs & (b.crs << 1 | crBefore);
        crBefore = b.crs >> 63;
        if ((b.high | b.lfs | b.crs) == 0) {
            units += 64;
            continue;
        }
        if (Utf8FailedSoFar(check, b.high)) return true;
        qint64 after = 0;
        EachUtf8Break(
            b,
            [&](unsigned p, qint64 since) {
                *out++ = {quint32(i + p) | ((joins >> p & 1) != 0 ? ChunkBreak::kJoinsCr : 0), quint32(units + since)};
                units = 0;
                return true;
            },
            &after);
        units += after;
        if (out > outLimit) {
            const qint64 used = out - scan.breaks.data();
            if (used > maxBreaks) return false;
            const qint64 room = std::min(2 * qint64(scan.breaks.size()), maxBreaks + 64);
            scan.breaks.resize(size_t(room));
            out = scan.breaks.data() + used;
            outLimit = scan.breaks.data() + std::min(room - 64, maxBreaks);
        }
    }
    scan.breakCount = out - scan.breaks.data();
    scan.unitsAfter = units;
    scan.valid = !Utf8Failed(check);
    // A lead byte whose character runs past the end waits for the next bytes, as in a scan.
    qint64 back = size;
    while (back > 0 && size - back < 3 && (d[back - 1] & 0xC0) == 0x80) --back;
    if (back > 0 && d[back - 1] >= 0xC0 && Utf8SequenceLength(d + back - 1, size - (back - 1)) == 0)
        scan.unfinished = int(size - (back - 1));
    return true;
}
#endif

}  // namespace

bool ScanUtf8Chunk(const char* data, qint64 size, const char (&before)[16], qint64 maxBreaks, ChunkScan& scan) {
    scan.size = size;
    scan.valid = false;
    scan.unfinished = 0;
    if (size <= 0 || size % 64 != 0 || size > qint64(ChunkBreak::kJoinsCr)) return false;
#if defined(KELMORA_SSSE3)
    if (HasVectorUtf8()) {
        // No run: every break is taken one by one, unless ScanChunk builds one.
        scan.hashed = false;
        const bool scanned =
            ScanUtf8ChunkVector(reinterpret_cast<const unsigned char*>(data), size, before, maxBreaks, scan);
        scan.runFrom = scan.breakCount;
        return scanned;
    }
#endif
    return false;
}

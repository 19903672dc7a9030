#include "SearchNeedle.h"

#include "TextGrammar.h"

#include <QStringEncoder>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstring>

using namespace TextGrammar;

namespace {

unsigned char Lower(unsigned char b) {
    return b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b + 0x20) : b;
}

// Characters no case folding touches, for which a byte compare is a compare without case.
bool Caseless(char16_t c) {
    return (c >= 0x3000 && c < 0xA000) || (c >= 0xF900 && c < 0xFB00) || (c >= 0xFF01 && c <= 0xFF20) ||
           (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c < 0xFFA0);
}

}  // namespace

// Neither a CP932 lead byte nor a trail byte: a character on its own, after which a character
// always begins.
bool Cp932Resyncs(unsigned char b) {
    return !kCp932Lead[b] && !kCp932Trail[b];
}

ChunkSearch::ChunkSearch(const LineMatcher& matcher, DocumentEncoding encoding, bool decodedOnly, bool hidesEscapes)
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

ChunkSearch::~ChunkSearch() = default;

bool ChunkSearch::HoldsEscUnit(const char* data, qint64 size) const {
    if (encoding_ != DocumentEncoding::Utf16LE && encoding_ != DocumentEncoding::Utf16BE)
        return std::memchr(data, 0x1B, size_t(size)) != nullptr;
    const int low = encoding_ == DocumentEncoding::Utf16LE ? 0 : 1;
    for (qint64 i = 0; i + 1 < size; i += 2)
        if (data[i + low] == 0x1B && data[i + 1 - low] == 0) return true;
    return false;
}

namespace {

// Text of whole lines (or a part that starts at a shown character) with each line's sequences
// hidden; its line breaks kept.
QString StripAnsiLines(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i <= size; ++i) {
        if (i < size && text[i] != u'\r' && text[i] != u'\n') continue;
        const QStringView line = QStringView(text).mid(start, i - start);
        shown.append(ParseAnsiLine(line).Shown(line));
        if (i < size) shown.append(text[i]);
        start = i + 1;
    }
    return shown;
}

}  // namespace

qint64 ChunkSearch::Scan(const char* data, qint64 size, bool atEnd, std::vector<RawMatch>* into, qint64* gaveUp) {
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

bool ChunkSearch::Same(const unsigned char* p) const {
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
qint64 ChunkSearch::NextCandidate(const char* data, qint64 size, qint64 from) const {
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

// Walks from the last known boundary or from just after the nearest byte that can only be a
// character on its own.
bool ChunkSearch::AtBoundary(const char* data, qint64 position, qint64* boundary) {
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

#include "TextCodec.h"

#include "Codecs.h"
#include "TextGrammar.h"

#include <QStringDecoder>

#include <cstring>

using namespace TextGrammar;

namespace {

constexpr char16_t kNulSymbol = 0x2400;
constexpr char16_t kReplacement = 0xFFFD;
// What the CP932 converter gives for a lead byte without its trail byte.
constexpr char16_t kCp932LoneLead = 0x001A;

const unsigned char* Bytes(const char* data) {
    return reinterpret_cast<const unsigned char*>(data);
}

// The code point of the well-formed sequence of length bytes at p.
char32_t Utf8CodePoint(const unsigned char* p, int length) {
    char32_t cp = p[0] & (length == 4 ? 0x07 : length == 3 ? 0x0F : length == 2 ? 0x1F : 0x7F);
    for (int k = 1; k < length; ++k) cp = (cp << 6) | (p[k] & 0x3F);
    return cp;
}

// Eight bytes of ASCII without a NUL (which needs its placeholder).
bool PlainAscii(uint64_t word) {
    const uint64_t high = 0x8080808080808080ULL;
    const bool hasZero = ((word - 0x0101010101010101ULL) & ~word & high) != 0;
    return (word & high) == 0 && !hasZero;
}

QString DecodeUtf8(const unsigned char* p, qint64 size) {
    QString text;
    text.resize(size);  // never more code units than bytes
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    char16_t* const start = out;
    const unsigned char* const end = p + size;
    while (p < end) {
        // ASCII runs dominate logs; copy them eight at a time.
        while (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            if (!PlainAscii(word)) break;
            for (int i = 0; i < 8; ++i) out[i] = p[i];
            out += 8;
            p += 8;
        }
        if (p == end) break;
        const unsigned char b = *p;
        if (b < 0x80) {
            *out++ = b == 0 ? kNulSymbol : b;
            ++p;
            continue;
        }
        const Utf8Char c = ReadUtf8Char(p, end - p);
        if (c.length == 0) {
            // The start of a character that the range cuts off: at the document's end the rest
            // may still come, elsewhere it is a maximal subpart; one placeholder either way.
            *out++ = kReplacement;
            break;
        }
        if (!c.valid) {
            *out++ = kReplacement;
        } else if (const char32_t cp = Utf8CodePoint(p, c.length); cp >= 0x10000) {
            *out++ = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            *out++ = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            *out++ = char16_t(cp);
        }
        p += c.length;
    }
    text.truncate(out - start);
    return text;
}

QString DecodeUtf16(const unsigned char* p, qint64 size, bool bigEndian) {
    const qint64 units = size / 2;
    QString text;
    text.resize(units + (size % 2));
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qint64 i = 0; i < units; ++i) {
        const char16_t u =
            bigEndian ? char16_t((p[2 * i] << 8) | p[2 * i + 1]) : char16_t(p[2 * i] | (p[2 * i + 1] << 8));
        out[i] = u == 0 ? kNulSymbol : u;
    }
    if (size % 2) out[units] = kReplacement;
    return text;
}

// True when the last byte of the range is a lead byte left without its trail.
bool EndsWithLoneLead(const unsigned char* p, qint64 size) {
    if (size == 0 || !kCp932Lead[p[size - 1]]) return false;
    qint64 i = 0;
    while (i < size - 1) i += (kCp932Lead[p[i]] && kCp932Trail[p[i + 1]]) ? 2 : 1;
    return i == size - 1;
}

QString DecodeCp932(const unsigned char* p, qint64 size) {
    // A stateless decoder keeps nothing between calls, so one per thread serves every call.
    thread_local QStringDecoder decoder = Cp932Decoder();
    QString text = decoder.decode(QByteArrayView(reinterpret_cast<const char*>(p), size));
    // The converter drops a lead byte at the very end of its input instead of reporting it.
    if (EndsWithLoneLead(p, size)) text.append(QChar(kCp932LoneLead));
    text.replace(QChar(u'\0'), QChar(kNulSymbol));
    return text;
}

// One EUC-JP character at p: its length, 0 for an unfinished one at the document's end; short of
// the end, a lead byte without what it needs stands alone.
int EucJpStep(const unsigned char* p, qint64 available, bool atDocumentEnd) {
    const int n = EucJpLength(p, available);
    return n == 0 && !atDocumentEnd ? 1 : n;
}

// The unit a character gives when decoded alone, for bytes the whole-run decoding did not give
// one unit each: whatever the decoder makes of one character is shown as exactly one.
QChar OneUnit(const QString& decoded) {
    return decoded.size() == 1 ? decoded.at(0) : QChar(kReplacement);
}

QString DecodeEucJp(const unsigned char* p, qint64 size, bool atDocumentEnd) {
    thread_local QStringDecoder decoder("EUC-JP", QStringDecoder::Flag::Stateless);
    qint64 characters = 0;
    qint64 whole = 0;
    while (whole < size) {
        const int n = EucJpStep(p + whole, size - whole, atDocumentEnd);
        if (n == 0) break;
        whole += n;
        ++characters;
    }
    QString text = decoder.decode(QByteArrayView(reinterpret_cast<const char*>(p), whole));
    if (text.size() != characters) {
        // The converter read some bytes otherwise than the line scanner: each character alone.
        text.clear();
        text.reserve(characters);
        for (qint64 i = 0; i < whole;) {
            // Told apart with the same bytes at hand as when counted.
            const int n = EucJpStep(p + i, size - i, atDocumentEnd);
            text.append(OneUnit(decoder.decode(QByteArrayView(reinterpret_cast<const char*>(p + i), n))));
            i += n;
        }
    }
    if (whole < size) text.append(QChar(kReplacement));
    text.replace(QChar(u'\0'), QChar(kNulSymbol));
    return text;
}

// Bytes that begin in ASCII, decoded.
QString DecodeIso2022Run(QByteArrayView bytes) {
    // The form with JIS X 0212, which the plain form's converter does not know.
    thread_local QStringDecoder decoder("ISO-2022-JP-1", QStringDecoder::Flag::Stateless);
    // The converter keeps its shift state from one call to the next, stateless or not: bytes that
    // ended in a kanji run (a piece of a long line, a line cut short) would make the next call
    // read its ASCII as halves of kanji.
    decoder.resetState();
    return decoder.decode(bytes);
}

QByteArray DesignationOf(uint8_t set) {
    switch (set) {
    case kRoman: return QByteArrayLiteral("\x1b(J");
    case kKana: return QByteArrayLiteral("\x1b(I");
    case kJis0208: return QByteArrayLiteral("\x1b$B");
    case kJis0212: return QByteArrayLiteral("\x1b$(D");
    default: return {};
    }
}

// The text starts in ASCII: a caller in the middle of a line puts the designation in force
// before the bytes (Iso2022DesignationBefore).
QString DecodeIso2022(const unsigned char* p, qint64 size, bool atDocumentEnd) {
    qint64 characters = 0;
    qint64 whole = 0;
    uint8_t set = kAscii;
    while (whole < size) {
        const Iso2022Char c = Iso2022Next(set, p + whole, size - whole);
        if (c.length == 0) {
            if (atDocumentEnd) break;
            whole += 1;
            characters += 1;
            continue;
        }
        whole += c.length;
        characters += c.units;
        set = c.set;
    }
    QString text = DecodeIso2022Run(QByteArrayView(reinterpret_cast<const char*>(p), whole));
    if (text.size() != characters) {
        text.clear();
        text.reserve(characters);
        set = kAscii;
        for (qint64 i = 0; i < whole;) {
            Iso2022Char c = Iso2022Next(set, p + i, size - i);
            if (c.length == 0) c = {1, 1, set};
            const unsigned char b = p[i];
            if (c.units == 0) {
                // A designation: no character.
            } else if (b < 0x21 || b == 0x7F) {
                text.append(QChar(b));
            } else if (b >= 0x80) {
                text.append(QChar(kReplacement));
            } else {
                const QByteArray one = DesignationOf(set) + QByteArray(reinterpret_cast<const char*>(p + i), c.length);
                text.append(OneUnit(DecodeIso2022Run(one)));
            }
            i += c.length;
            set = c.set;
        }
    }
    if (whole < size) text.append(QChar(kReplacement));
    text.replace(QChar(u'\0'), QChar(kNulSymbol));
    return text;
}

}  // namespace

std::optional<QByteArray> Iso2022DesignationBefore(const char* data, qint64 from, qint64 at) {
    const unsigned char* p = Bytes(data);
    // In every set of the encoding ESC is no data byte, so the last complete designation before at
    // is the one in force there.
    for (qint64 i = at - 1; i >= from; --i) {
        if (p[i] != 0x1B) continue;
        uint8_t set = kAscii;
        const int n = Iso2022Escape(p + i, at - i, &set);
        if (n > 0) return set == kAscii ? QByteArray() : DesignationOf(set);
    }
    return std::nullopt;
}

std::optional<DocumentEncoding> EncodingFromBom(const char* data, qint64 size) {
    const unsigned char* p = Bytes(data);
    if (size >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return DocumentEncoding::Utf8Bom;
    if (size >= 2 && p[0] == 0xFF && p[1] == 0xFE) return DocumentEncoding::Utf16LE;
    if (size >= 2 && p[0] == 0xFE && p[1] == 0xFF) return DocumentEncoding::Utf16BE;
    return std::nullopt;
}

qint64 BomLength(DocumentEncoding encoding) {
    switch (encoding) {
    case DocumentEncoding::Utf8Bom: return 3;
    case DocumentEncoding::Utf16LE:
    case DocumentEncoding::Utf16BE: return 2;
    case DocumentEncoding::Utf8:
    case DocumentEncoding::Cp932:
    case DocumentEncoding::EucJp:
    case DocumentEncoding::Iso2022Jp: return 0;
    }
    return 0;
}

qint64 BomLengthIn(DocumentEncoding encoding, const char* data, qint64 size) {
    const std::optional<DocumentEncoding> named = EncodingFromBom(data, size);
    return named == encoding ? BomLength(encoding) : 0;
}

const char* EncodingName(DocumentEncoding encoding) {
    switch (encoding) {
    case DocumentEncoding::Utf8: return "UTF-8";
    case DocumentEncoding::Utf8Bom: return "UTF-8 BOM";
    case DocumentEncoding::Utf16LE: return "UTF-16LE";
    case DocumentEncoding::Utf16BE: return "UTF-16BE";
    case DocumentEncoding::Cp932: return "CP932";
    case DocumentEncoding::EucJp: return "EUC-JP";
    case DocumentEncoding::Iso2022Jp: return "ISO-2022-JP";
    }
    return "";
}

QString DecodeText(DocumentEncoding encoding, const char* data, qint64 size, bool atDocumentEnd) {
    if (size <= 0) return {};
    const unsigned char* p = Bytes(data);
    switch (encoding) {
    case DocumentEncoding::Utf8:
    case DocumentEncoding::Utf8Bom: return DecodeUtf8(p, size);
    case DocumentEncoding::Utf16LE: return DecodeUtf16(p, size, false);
    case DocumentEncoding::Utf16BE: return DecodeUtf16(p, size, true);
    case DocumentEncoding::Cp932: return DecodeCp932(p, size);
    case DocumentEncoding::EucJp: return DecodeEucJp(p, size, atDocumentEnd);
    case DocumentEncoding::Iso2022Jp: return DecodeIso2022(p, size, atDocumentEnd);
    }
    return {};
}

qint64 AdvanceUnits(DocumentEncoding encoding, const char* data, qint64 from, qint64 to, qint64 wanted,
                    bool atDocumentEnd, qint64* passed, AnsiGrammar* grammar) {
    return AdvanceUnitsUntil(encoding, data, from, to, to, wanted, atDocumentEnd, passed, grammar);
}

namespace {

// The code unit at byte i: a byte, or a UTF-16 one.
unsigned AnsiUnitAt(DocumentEncoding encoding, const unsigned char* p, qint64 i) {
    if (encoding == DocumentEncoding::Utf16LE) return unsigned(p[i] | p[i + 1] << 8);
    if (encoding == DocumentEncoding::Utf16BE) return unsigned(p[i] << 8 | p[i + 1]);
    return p[i];
}

// The first ESC code unit at or after byte i that starts before stopAt (and ends by to), or stopAt.
qint64 NextEsc(DocumentEncoding encoding, const unsigned char* p, qint64 i, qint64 stopAt, qint64 to) {
    if (encoding != DocumentEncoding::Utf16LE && encoding != DocumentEncoding::Utf16BE) {
        const void* at = i < stopAt ? std::memchr(p + i, 0x1B, size_t(stopAt - i)) : nullptr;
        return at == nullptr ? stopAt : static_cast<const unsigned char*>(at) - p;
    }
    for (; i < stopAt && i + 1 < to; i += 2)
        if (AnsiUnitAt(encoding, p, i) == 0x1B) return i;
    return stopAt;
}

}  // namespace

qint64 AdvanceUnitsUntil(DocumentEncoding encoding, const char* data, qint64 from, qint64 stopAt, qint64 to,
                         qint64 wanted, bool atDocumentEnd, qint64* passed, AnsiGrammar* grammar) {
    if (grammar != nullptr && encoding != DocumentEncoding::Iso2022Jp) {
        // Plain stretches up to the next ESC are walked as without sequences; a sequence's
        // characters are each one ASCII byte or code unit, fed to the grammar and not counted.
        const unsigned char* p = Bytes(data);
        const qint64 width = encoding == DocumentEncoding::Utf16LE || encoding == DocumentEncoding::Utf16BE ? 2 : 1;
        qint64 units = 0;
        qint64 i = from;
        while (i < stopAt && units < wanted) {
            if (!grammar->Open()) {
                const qint64 esc = NextEsc(encoding, p, i, stopAt, to);
                if (esc > i) {
                    qint64 got = 0;
                    const qint64 stopped = AdvanceUnitsUntil(encoding, data, i, esc, esc == stopAt ? to : esc,
                                                             wanted - units, atDocumentEnd && esc == stopAt, &got);
                    units += got;
                    if (stopped == i) break;
                    i = stopped;
                    continue;
                }
            }
            if (i + width > to) break;
            if (grammar->Feed(AnsiUnitAt(encoding, p, i)) != AnsiGrammar::Unit::Shown) {
                i += width;
                continue;
            }
            // It ends the sequence unhidden and shows as itself.
            qint64 got = 0;
            const qint64 stopped = AdvanceUnitsUntil(encoding, data, i, i + 1, to, 1, atDocumentEnd, &got);
            if (stopped == i) break;
            units += got;
            i = stopped;
        }
        *passed = units;
        return i;
    }
    const unsigned char* p = Bytes(data);
    qint64 units = 0;
    qint64 i = from;
    switch (encoding) {
    case DocumentEncoding::Utf8:
    case DocumentEncoding::Utf8Bom:
        while (i < stopAt && units < wanted) {
            if (stopAt - i >= 8 && wanted - units >= 8) {
                uint64_t word;
                std::memcpy(&word, p + i, 8);
                if ((word & 0x8080808080808080ULL) == 0) {
                    i += 8;
                    units += 8;
                    continue;
                }
            }
            if (p[i] < 0x80) {
                ++i;
                ++units;
                continue;
            }
            const Utf8Char c = ReadUtf8Char(p + i, to - i);
            if (c.length > 0) {
                i += c.length;
                units += Utf8CharUnits(c);
            } else if (atDocumentEnd) {
                break;
            } else {
                // Cut off by to: a maximal subpart, as the decoder shows it.
                i = to;
                ++units;
            }
        }
        break;
    case DocumentEncoding::Utf16LE:
    case DocumentEncoding::Utf16BE: {
        const qint64 step = qMin(qMin((stopAt - i + 1) / 2, (to - i) / 2), wanted);
        i += 2 * step;
        units = step;
        break;
    }
    case DocumentEncoding::Cp932:
        while (i < stopAt && units < wanted) {
            if (kCp932Lead[p[i]]) {
                if (i + 1 == to && atDocumentEnd) break;
                i += (i + 1 < to && kCp932Trail[p[i + 1]]) ? 2 : 1;
            } else {
                ++i;
            }
            ++units;
        }
        break;
    case DocumentEncoding::EucJp:
        while (i < stopAt && units < wanted) {
            const int n = EucJpStep(p + i, to - i, atDocumentEnd);
            if (n == 0) break;
            i += n;
            ++units;
        }
        break;
    case DocumentEncoding::Iso2022Jp: {
        // From a line's start, or after the designation its caller put before from.
        uint8_t set = kAscii;
        qint64 at = 0;
        while (at < from) {
            const Iso2022Char c = Iso2022Next(set, p + at, from - at);
            if (c.length == 0) break;
            at += c.length;
            set = c.set;
        }
        while (i < stopAt && units < wanted) {
            Iso2022Char c = Iso2022Next(set, p + i, to - i);
            if (c.length == 0) {
                if (atDocumentEnd) break;
                c = {1, 1, set};
            }
            i += c.length;
            units += c.units;
            set = c.set;
        }
        break;
    }
    }
    *passed = units;
    return i;
}

#include "EncodingDetection.h"

#include "TextGrammar.h"

#include <uchardet/uchardet.h>

#include <QByteArray>

#include <memory>

using namespace TextGrammar;

namespace {

const unsigned char* Bytes(const char* data) {
    return reinterpret_cast<const unsigned char*>(data);
}

// Two-byte units with a zero in one place and not the other, by which place.
struct ZeroPlaces {
    qint64 units = 0;
    qint64 lowZero = 0;   // 00 xx: ASCII in UTF-16BE
    qint64 highZero = 0;  // xx 00: ASCII in UTF-16LE
};

ZeroPlaces CountZeroPlaces(const unsigned char* p, qint64 size) {
    ZeroPlaces z;
    z.units = size / 2;
    for (qint64 i = 0; i + 1 < size; i += 2) {
        if (p[i] == 0 && p[i + 1] != 0) ++z.lowZero;
        if (p[i] != 0 && p[i + 1] == 0) ++z.highZero;
    }
    return z;
}

// Which way zeros lean, when they clearly lean one way: at least minimum of them, and ten times
// as many as the other way.
std::optional<DocumentEncoding> Utf16ByZeros(const ZeroPlaces& z, qint64 minimum) {
    if (z.highZero >= minimum && z.lowZero * 10 <= z.highZero) return DocumentEncoding::Utf16LE;
    if (z.lowZero >= minimum && z.highZero * 10 <= z.lowZero) return DocumentEncoding::Utf16BE;
    return std::nullopt;
}

// Units of Japanese text in UTF-16: controls that text holds, ASCII, Latin-1, kana and
// punctuation, kanji, full-width forms.
bool LikelyTextUnit(unsigned u) {
    return u == 0x09 || u == 0x0A || u == 0x0D || (u >= 0x20 && u < 0x7F) || (u >= 0xA0 && u <= 0xFF) ||
           (u >= 0x2000 && u <= 0x206F) || (u >= 0x3000 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF) ||
           (u >= 0xFF00 && u <= 0xFFEF);
}

double LikelyTextShare(const unsigned char* p, qint64 size, bool bigEndian) {
    const qint64 units = size / 2;
    if (units == 0) return 0;
    qint64 likely = 0;
    for (qint64 i = 0; i + 1 < size; i += 2) {
        const unsigned u = bigEndian ? unsigned(p[i] << 8 | p[i + 1]) : unsigned(p[i] | p[i + 1] << 8);
        if (LikelyTextUnit(u)) ++likely;
    }
    return double(likely) / double(units);
}

bool LooksIso2022(const unsigned char* p, qint64 size) {
    bool designated = false;
    for (qint64 i = 0; i < size; ++i) {
        if (p[i] >= 0x80) return false;
        if (p[i] != 0x1B) continue;
        uint8_t set = kAscii;
        if (Iso2022Escape(p + i, size - i, &set) > 0 && set != kAscii && set != kRoman) designated = true;
    }
    return designated;
}

// Sequences that the encoding does not allow.
qint64 EucJpErrors(const unsigned char* p, qint64 size) {
    qint64 errors = 0;
    for (qint64 i = 0; i < size;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        const int n = EucJpLength(p + i, size - i);
        if (n == 0) break;
        if (n == 1 || (b == 0x8E && p[i + 1] > 0xDF)) ++errors;
        i += n;
    }
    return errors;
}

qint64 Cp932Errors(const unsigned char* p, qint64 size) {
    qint64 errors = 0;
    for (qint64 i = 0; i < size;) {
        const unsigned char b = p[i];
        if (kCp932Lead[b]) {
            if (i + 1 == size) break;
            if (!kCp932Trail[p[i + 1]]) ++errors;
            i += kCp932Trail[p[i + 1]] ? 2 : 1;
            continue;
        }
        if (b == 0x80 || b == 0xA0 || b >= 0xFD) ++errors;
        ++i;
    }
    return errors;
}

std::optional<DocumentEncoding> AskDetector(const char* data, qint64 size) {
    const std::unique_ptr<struct uchardet, void (*)(uchardet_t)> detector(uchardet_new(), uchardet_delete);
    if (!detector) return std::nullopt;
    if (uchardet_handle_data(detector.get(), data, size_t(size)) != 0) return std::nullopt;
    uchardet_data_end(detector.get());
    const QByteArray name = QByteArray(uchardet_get_charset(detector.get())).toUpper();
    if (name == "SHIFT_JIS" || name == "WINDOWS-31J" || name == "CP932") return DocumentEncoding::Cp932;
    if (name == "EUC-JP") return DocumentEncoding::EucJp;
    if (name == "ISO-2022-JP") return DocumentEncoding::Iso2022Jp;
    if (name == "UTF-16LE") return DocumentEncoding::Utf16LE;
    if (name == "UTF-16BE") return DocumentEncoding::Utf16BE;
    return std::nullopt;
}

}  // namespace

Utf8Evidence CountUtf8Evidence(const char* data, qint64 size) {
    const unsigned char* p = Bytes(data);
    Utf8Evidence evidence;
    qint64 i = 0;
    // A sample taken from the middle of a file may begin inside a character.
    while (i < size && i < 3 && (p[i] & 0xC0) == 0x80) ++i;
    while (i < size) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const Utf8Char c = ReadUtf8Char(p + i, size - i);
        if (c.length == 0) break;
        ++(c.valid ? evidence.valid : evidence.invalid);
        i += c.length;
    }
    return evidence;
}

bool MostlyUtf8(const Utf8Evidence& evidence) {
    return evidence.valid > 0 && evidence.valid >= kUtf8EvidenceRatio * evidence.invalid;
}

std::optional<DocumentEncoding> DetectFromStart(const char* data, qint64 size) {
    if (std::optional<DocumentEncoding> named = EncodingFromBom(data, size)) return named;
    const qint64 sample = qMin(size, kDetectionSample);
    const unsigned char* p = Bytes(data);
    // ISO-2022-JP is 7-bit and so valid UTF-8 too; its escape sequences tell it.
    if (LooksIso2022(p, sample)) return DocumentEncoding::Iso2022Jp;
    const ZeroPlaces z = CountZeroPlaces(p, sample);
    // Mostly ASCII: every other byte a zero in at least a third of the units, and the units text.
    const std::optional<DocumentEncoding> wide = Utf16ByZeros(z, qMax<qint64>(4, z.units / 3));
    if (wide && LikelyTextShare(p, sample, *wide == DocumentEncoding::Utf16BE) >= 0.9) return wide;
    return std::nullopt;
}

DocumentEncoding DetectLegacyEncoding(const char* data, qint64 size) {
    size = qMin(size, kDetectionSample);
    const unsigned char* p = Bytes(data);
    if (LooksIso2022(p, size)) return DocumentEncoding::Iso2022Jp;
    // Japanese UTF-16 has few zero bytes, but its line breaks and ASCII have them, all on one side.
    const ZeroPlaces z = CountZeroPlaces(p, size);
    if (std::optional<DocumentEncoding> wide = Utf16ByZeros(z, qMax<qint64>(2, z.units / 100))) {
        if (LikelyTextShare(p, size, *wide == DocumentEncoding::Utf16BE) >= 0.8) return *wide;
    }
    // Bytes that only one of the two can be are that one: CP932's leads 81-9F are no EUC-JP bytes,
    // EUC-JP's FD and FE no CP932 ones. Text both can be (EUC-JP often is) is for the detector.
    const qint64 euc = EucJpErrors(p, size);
    const qint64 sjis = Cp932Errors(p, size);
    if (euc == 0 && sjis > 0) return DocumentEncoding::EucJp;
    if (sjis == 0 && euc > 0) return DocumentEncoding::Cp932;
    if (std::optional<DocumentEncoding> found = AskDetector(data, size)) return *found;
    return euc < sjis ? DocumentEncoding::EucJp : DocumentEncoding::Cp932;
}

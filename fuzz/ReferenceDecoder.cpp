/*
 * Decodes a whole file's bytes into view text in one pass, as a plain second reading that the fuzz
 * targets compare the indexed document against. DetectEncoding chooses the encoding from a BOM, or
 * else from whether the bytes are valid UTF-8. Decode then turns the bytes into a QString without
 * the BOM, and ViewText turns each line end into "\n" and each NUL into U+2400.
 * DecodeUtf8Replacing is a UTF-8 decoder of its own, used after a UTF-8 BOM and by
 * DecodeFileTextAsUtf8 whatever the bytes are.
 */
#include "ReferenceDecoder.h"

#include <QStringDecoder>

namespace {

// The decoder keeps no state across calls, so a sequence cut off by the end of the array counts as
// an error; the decoded text is not used.
bool IsValidUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString ignored = decoder.decode(bytes);
    return !decoder.hasError();
}

// Slicing off 3 or 2 bytes is in range because DetectEncoding returns a BOM encoding only after
// startsWith matched that BOM.
QString Decode(const QByteArray& bytes, TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8: return QString::fromUtf8(bytes);
    case TextEncoding::Utf8Bom: return DecodeUtf8Replacing(QByteArrayView(bytes).sliced(3));
    case TextEncoding::Utf16LE: {
        QStringDecoder decoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
        return decoder.decode(QByteArrayView(bytes).sliced(2));
    }
    case TextEncoding::Utf16BE: {
        QStringDecoder decoder(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
        return decoder.decode(QByteArrayView(bytes).sliced(2));
    }
    case TextEncoding::Cp932: {
        QStringDecoder decoder(Cp932CodecName(), QStringDecoder::Flag::Stateless);
        return decoder.decode(bytes);
    }
    }
    // Reached only for a value outside the enum's listed ones.
    return {};
}

// Line ends as "\n", NUL as U+2400.
QString ViewText(const QString& decoded) {
    QString text;
    text.reserve(decoded.size());
    const qsizetype n = decoded.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = decoded.at(i);
        if (c == u'\r') {
            text.append(u'\n');
            if (i + 1 < n && decoded.at(i + 1) == u'\n') ++i;
        } else if (c == u'\0') {
            text.append(QChar(0x2400));
        } else {
            text.append(c);
        }
    }
    return text;
}

}  // namespace

// Example: E2 82 41 takes E2 as a lead needing 2 more bytes and accepts 82, then 41 breaks the
// run, so E2 82 give one U+FFFD and 41 is read next as "A".
QString DecodeUtf8Replacing(QByteArrayView bytes) {
    // The well-formed sequences of the standard's table: each lead byte's count of bytes to
    // follow and the range its second byte must lie in; every later byte lies in 80..BF.
    QString text;
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned b = static_cast<unsigned char>(bytes[i]);
        int follow = 0;
        unsigned low = 0x80;
        unsigned high = 0xBF;
        char32_t cp = 0;
        if (b < 0x80) {
            text.append(QChar(char16_t(b)));
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            follow = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            follow = 2;
            cp = b & 0x0F;
            // Narrowing the second byte's range keeps out overlong forms after E0 and surrogates
            // after ED.
            if (b == 0xE0) low = 0xA0;
            if (b == 0xED) high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            follow = 3;
            cp = b & 0x07;
            // F0 needs 90 or more to rule out overlong forms; F4 stops at 8F so nothing passes
            // U+10FFFF.
            if (b == 0xF0) low = 0x90;
            if (b == 0xF4) high = 0x8F;
        } else {
            text.append(QChar(0xFFFD));
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        int got = 0;
        while (got < follow && j < n) {
            const unsigned c = static_cast<unsigned char>(bytes[j]);
            if (c < low || c > high) break;
            cp = (cp << 6) | (c & 0x3F);
            // Only the second byte has a narrowed range; the bytes after it lie in 80..BF.
            low = 0x80;
            high = 0xBF;
            ++j;
            ++got;
        }
        if (got < follow) {
            text.append(QChar(0xFFFD));
        } else if (cp >= 0x10000) {
            // Example: U+1F600 gives 0xF600, so the high surrogate is D800+0x3D = D83D and the low
            // one DC00+0x200 = DE00.
            text.append(QChar(char16_t(0xD800 + ((cp - 0x10000) >> 10))));
            text.append(QChar(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF))));
        } else {
            text.append(QChar(char16_t(cp)));
        }
        // On failure, the lead and its accepted bytes become the single U+FFFD, and the byte that
        // broke the run starts afresh.
        i = j;
    }
    return text;
}

const char* Cp932CodecName() {
    // Worked out once, on the first call: the first name QStringDecoder accepts; "Shift_JIS" when
    // none is accepted.
    static const char* const name = [] {
        for (const char* candidate : {"windows-31j", "CP932", "Shift_JIS"}) {
            if (QStringDecoder(candidate).isValid()) return candidate;
        }
        return "Shift_JIS";
    }();
    return name;
}

TextEncoding DetectEncoding(const QByteArray& bytes) {
    // The BOMs are checked before the UTF-8 test, so a file starting EF BB BF never reaches it.
    if (bytes.startsWith("\xEF\xBB\xBF")) return TextEncoding::Utf8Bom;
    if (bytes.startsWith("\xFF\xFE")) return TextEncoding::Utf16LE;
    if (bytes.startsWith("\xFE\xFF")) return TextEncoding::Utf16BE;
    return IsValidUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::Cp932;
}

QString DecodeFileText(const QByteArray& bytes) {
    return ViewText(Decode(bytes, DetectEncoding(bytes)));
}

QString DecodeFileTextAsUtf8(const QByteArray& bytes) {
    const qsizetype bom = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    return ViewText(DecodeUtf8Replacing(QByteArrayView(bytes).sliced(bom)));
}

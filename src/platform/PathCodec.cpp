/*
 * Maps Linux path bytes to QString and back. PathFromBytes decodes each valid UTF-8 sequence to
 * its code point and turns every other byte into U+DC00 plus that byte. PathToBytes writes units
 * U+DC80 to U+DCFF back as those bytes and everything else as UTF-8. PathForDisplay swaps lone
 * surrogates for U+FFFD.
 */
#include "PathCodec.h"

#include "Utf8Grammar.h"

namespace {

constexpr char16_t EscapeBase = 0xDC00;

// Length of the valid UTF-8 sequence at p (1 to 4), or 0 when the bytes there are not one; its
// code point in *decoded.
int Utf8Sequence(const unsigned char* p, qsizetype left, char32_t* decoded) {
    const int length = Utf8Grammar::Utf8SequenceLength(p, left);
    if (length == 0) return 0;
    // The lead byte keeps 0x3F >> (length - 1) of its bits and each continuation byte adds six
    // more: C3 A9 gives (0x03 << 6) | 0x29 = U+00E9.
    char32_t cp = length == 1 ? p[0] : char32_t(p[0] & (0x3F >> (length - 1)));
    for (int i = 1; i < length; ++i) cp = (cp << 6) | (p[i] & 0x3F);
    *decoded = cp;
    return length;
}

}  // namespace

QString PathFromBytes(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        char32_t cp = 0;
        const int length = Utf8Sequence(p + i, n - i, &cp);
        if (length == 0) {
            // A byte such as 0xFF that starts no valid sequence becomes U+DCFF, and only that one
            // byte is consumed.
            out.append(QChar(char16_t(EscapeBase + p[i])));
            ++i;
        } else {
            // Appended as the code point itself: a decoder would take U+FEFF for a byte order mark.
            for (const char16_t unit : QChar::fromUcs4(cp)) out.append(QChar(unit));
            i += length;
        }
    }
    return out;
}

QByteArray PathToBytes(const QString& path) {
    QByteArray out;
    out.reserve(path.size());
    const qsizetype n = path.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = path.at(i).unicode();
        // A surrogate pair is encoded together as one four-byte UTF-8 sequence, not as two
        // separate halves.
        const bool pairStart = QChar::isHighSurrogate(c) && i + 1 < n && path.at(i + 1).isLowSurrogate();
        if (pairStart) {
            out.append(path.mid(i, 2).toUtf8());
            ++i;
        } else if (c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF) {
            out.append(char(c - EscapeBase));
        } else {
            out.append(QString(QChar(c)).toUtf8());
        }
    }
    return out;
}

QString PathForDisplay(const QString& path) {
    QString fixed;
    fixed.reserve(path.size());
    const qsizetype n = path.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = path.at(i);
        if (c.isHighSurrogate() && i + 1 < n && path.at(i + 1).isLowSurrogate()) {
            fixed.append(c);
            fixed.append(path.at(++i));
        } else if (c.isSurrogate()) {
            fixed.append(QChar(QChar::ReplacementCharacter));
        } else {
            fixed.append(c);
        }
    }
    return fixed;
}

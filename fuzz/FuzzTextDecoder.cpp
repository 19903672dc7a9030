// Turns any bytes into view text and checks the view's rules: the encoding chosen as the byte
// order marks and UTF-8 validity say, no CR or NUL left, and exactly one "\n" for each line end
// of the file (CR, LF and CR LF each ending one line), counted on the raw bytes or, for UTF-16,
// on the raw 16-bit units. Any bytes read as UTF-8 by the document's decoder give the reference's
// text, one U+FFFD for each maximal subpart, and the code units its walk counts.

#include "FuzzCheck.h"

#include "ReferenceDecoder.h"
#include "TextCodec.h"

#include <QStringDecoder>

#include <limits>

#include <vector>

namespace {

const char* EncodingName(TextEncoding e) {
    switch (e) {
    case TextEncoding::Utf8: return "UTF-8";
    case TextEncoding::Utf8Bom: return "UTF-8 with BOM";
    case TextEncoding::Utf16LE: return "UTF-16LE";
    case TextEncoding::Utf16BE: return "UTF-16BE";
    case TextEncoding::Cp932: return "CP932";
    }
    return "?";
}

// Line ends among a run of code units, whatever their width: a CR LF pair is one.
template <typename Unit>
qsizetype CountLineEnds(const Unit* units, qsizetype count) {
    qsizetype ends = 0;
    for (qsizetype i = 0; i < count; ++i) {
        if (units[i] == Unit('\r')) {
            ++ends;
            if (i + 1 < count && units[i + 1] == Unit('\n')) ++i;
        } else if (units[i] == Unit('\n')) {
            ++ends;
        }
    }
    return ends;
}

std::vector<char16_t> Utf16Units(const std::uint8_t* data, std::size_t size, bool bigEndian) {
    std::vector<char16_t> units;
    for (std::size_t i = 2; i + 1 < size; i += 2) {
        units.push_back(bigEndian ? char16_t(data[i] << 8 | data[i + 1]) : char16_t(data[i + 1] << 8 | data[i]));
    }
    return units;
}

// The view text the rules give for already decoded text: line ends as "\n", NUL as U+2400.
QString ViewText(const QString& decoded) {
    QString text;
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        const QChar c = decoded[i];
        if (c == u'\r') {
            text += u'\n';
            if (i + 1 < decoded.size() && decoded[i + 1] == u'\n') ++i;
        } else {
            text += c == u'\0' ? QChar(0x2400) : c;
        }
    }
    return text;
}

TextEncoding ExpectedEncoding(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return TextEncoding::Utf8Bom;
    if (bytes.startsWith("\xFF\xFE")) return TextEncoding::Utf16LE;
    if (bytes.startsWith("\xFE\xFF")) return TextEncoding::Utf16BE;
    // Valid UTF-8 is exactly what survives decoding and encoding again unchanged.
    return QString::fromUtf8(bytes).toUtf8() == bytes ? TextEncoding::Utf8 : TextEncoding::Cp932;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = InputBytes(data, size);
    const TextEncoding encoding = DetectEncoding(bytes);
    const TextEncoding expected = ExpectedEncoding(bytes);
    if (encoding != expected) {
        FuzzFailure("encoding chosen by BOM, else UTF-8 validity",
                    QStringLiteral("got %1, expected %2").arg(EncodingName(encoding), EncodingName(expected)));
    }

    const QString text = DecodeFileText(bytes);
    Require(!text.contains(u'\r'), "no CR left in the view text");
    Require(!text.contains(QChar(u'\0')), "no NUL left in the view text");

    qsizetype lineEnds = 0;
    QString decoded;
    switch (encoding) {
    case TextEncoding::Utf8:
        lineEnds = CountLineEnds(data, qsizetype(size));
        decoded = QString::fromUtf8(bytes);
        break;
    case TextEncoding::Utf8Bom:
        lineEnds = CountLineEnds(data + 3, qsizetype(size) - 3);
        // Qt's decoder gives one U+FFFD for each byte of a sequence cut short: the document's
        // decoder is the one held to the reference here.
        decoded = DecodeText(DocumentEncoding::Utf8Bom, bytes.constData() + 3, bytes.size() - 3, true);
        break;
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: {
        const bool bigEndian = encoding == TextEncoding::Utf16BE;
        const std::vector<char16_t> units = Utf16Units(data, size, bigEndian);
        lineEnds = CountLineEnds(units.data(), qsizetype(units.size()));
        QStringDecoder decoder(bigEndian ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE,
                               QStringDecoder::Flag::Stateless);
        decoded = decoder.decode(bytes.mid(2));
        break;
    }
    case TextEncoding::Cp932: {
        // No CP932 trail byte is a CR or an LF, so the raw bytes tell the lines.
        lineEnds = CountLineEnds(data, qsizetype(size));
        QStringDecoder decoder(Cp932CodecName(), QStringDecoder::Flag::Stateless);
        decoded = decoder.decode(bytes);
        break;
    }
    }
    const qsizetype newlines = text.count(u'\n');
    if (newlines != lineEnds) {
        FuzzFailure(
            "one \"\\n\" for each line end of the file",
            QStringLiteral("%1: %2 line ends, %3 newlines").arg(EncodingName(encoding)).arg(lineEnds).arg(newlines));
    }
    if (text != ViewText(decoded))
        FuzzFailure("view text is the decoded text with the line and NUL rules", EncodingName(encoding));

    QString replaced = DecodeUtf8Replacing(bytes);
    replaced.replace(QChar(u'\0'), QChar(0x2400));
    for (bool atEnd : {true, false}) {
        const QString asUtf8 = DecodeText(DocumentEncoding::Utf8Bom, bytes.constData(), bytes.size(), atEnd);
        if (asUtf8 != replaced) {
            FuzzFailure("bytes read as UTF-8 show one U+FFFD for each maximal subpart",
                        QStringLiteral("%1 units decoded, %2 expected").arg(asUtf8.size()).arg(replaced.size()));
        }
    }
    qint64 passed = 0;
    const qint64 stopped = AdvanceUnits(DocumentEncoding::Utf8Bom, bytes.constData(), 0, bytes.size(),
                                        std::numeric_limits<qint64>::max(), false, &passed);
    Require(stopped == bytes.size() && passed == replaced.size(), "a walk over UTF-8 counts the units decoded");
    return 0;
}

#include "ReferenceDecoder.h"

#include <QStringDecoder>

namespace {

bool IsValidUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString ignored = decoder.decode(bytes);
    return !decoder.hasError();
}

QString Decode(const QByteArray& bytes, TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8: return QString::fromUtf8(bytes);
    case TextEncoding::Utf8Bom: return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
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
    return {};
}

}  // namespace

const char* Cp932CodecName() {
    static const char* const name = [] {
        for (const char* candidate : {"windows-31j", "CP932", "Shift_JIS"}) {
            if (QStringDecoder(candidate).isValid()) return candidate;
        }
        return "Shift_JIS";
    }();
    return name;
}

TextEncoding DetectEncoding(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return TextEncoding::Utf8Bom;
    if (bytes.startsWith("\xFF\xFE")) return TextEncoding::Utf16LE;
    if (bytes.startsWith("\xFE\xFF")) return TextEncoding::Utf16BE;
    return IsValidUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::Cp932;
}

QString DecodeFileText(const QByteArray& bytes) {
    const QString decoded = Decode(bytes, DetectEncoding(bytes));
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

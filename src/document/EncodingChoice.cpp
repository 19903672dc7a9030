/*
 * Maps between the names the menu and settings use and DocumentEncoding values through one table,
 * whose order is the menu's and whose "auto" entry forces none.
 */
#include "EncodingChoice.h"

namespace {

struct Choice {
    const char* name;
    std::optional<DocumentEncoding> encoding;
};

const Choice kChoices[] = {
    {"auto", std::nullopt},
    {"UTF-8", DocumentEncoding::Utf8},
    {"Shift_JIS", DocumentEncoding::Cp932},
    {"EUC-JP", DocumentEncoding::EucJp},
    {"ISO-2022-JP", DocumentEncoding::Iso2022Jp},
    {"UTF-16LE", DocumentEncoding::Utf16LE},
    {"UTF-16BE", DocumentEncoding::Utf16BE},
};

}  // namespace

const QStringList& EncodingChoiceNames() {
    // Built on the first call; later calls return the same list.
    static const QStringList names = [] {
        QStringList list;
        for (const Choice& c : kChoices) list.append(QString::fromLatin1(c.name));
        return list;
    }();
    return names;
}

std::optional<DocumentEncoding> ChosenEncoding(const QString& name) {
    for (const Choice& c : kChoices) {
        if (name == QLatin1String(c.name)) return c.encoding;
    }
    return std::nullopt;
}

QString EncodingInUseName(DocumentEncoding encoding) {
    // UTF-8 after a BOM shows as plain UTF-8. The auto entry's nullopt equals no value, so
    // encodings outside the table fall through to EncodingName.
    if (encoding == DocumentEncoding::Utf8Bom) encoding = DocumentEncoding::Utf8;
    for (const Choice& c : kChoices) {
        if (c.encoding == encoding) return QString::fromLatin1(c.name);
    }
    return QString::fromLatin1(EncodingName(encoding));
}

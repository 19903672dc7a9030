#pragma once

#include "TextDocument.h"

#include <QMimeData>

#include <memory>
#include <optional>

// A range of a document as plain text for the X primary selection, built only when another
// program asks for it, so a selection costs nothing until it is pasted. The text is built as a
// copy builds it (CopyText): UTF-8, from bytes checked against their fingerprints; bytes that no
// longer match the file are never offered (the text is then empty). Built once, then kept. Holds
// the document weakly: once it has been replaced (and freed), it offers an empty text rather than
// keeping a whole file alive. The caller keeps its range small enough to build at once.
class SelectionOffer : public QMimeData {
public:
    // The characters [from, to) of document, lines separated by "\n".
    SelectionOffer(const std::shared_ptr<TextDocument>& document, qint64 from, qint64 to);

    QStringList formats() const override;
    bool hasFormat(const QString& type) const override;

protected:
    QVariant retrieveData(const QString& type, QMetaType preferred) const override;

private:
    std::weak_ptr<TextDocument> document_;
    qint64 from_;
    qint64 to_;
    mutable std::optional<QByteArray> text_;
};

// The text of a finished copy (UTF-8) as data for the clipboard: offered as
// text/plain;charset=utf-8 and as text/plain, both the one array, so the clipboard holds the text
// once and hands it to another program as it is. O(1).
QMimeData* CopiedTextData(const QByteArray& utf8);

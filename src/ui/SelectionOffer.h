#pragma once

#include "TextDocument.h"

#include <QMimeData>

#include <memory>

// A range of a document as plain text for the clipboard or the X primary selection, decoded only
// when another program asks for it, so a selection of the whole of a huge file costs nothing until
// it is pasted. Holds the document weakly: once it has been replaced (and freed), it offers an
// empty text rather than keeping a whole file alive.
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
};

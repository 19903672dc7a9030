/*
 * Serves a range of a document to the primary selection only when another program asks for it.
 * formats and hasFormat advertise the same two plain-text types, and retrieveData builds the UTF-8
 * text on the first request and keeps it in text_ for every later one. CopiedTextData wraps a text
 * that is already built under those two types.
 */
#include "SelectionOffer.h"

#include "DocumentCopy.h"

namespace {

const QString kPlainUtf8 = QStringLiteral("text/plain;charset=utf-8");
const QString kPlain = QStringLiteral("text/plain");

}  // namespace

SelectionOffer::SelectionOffer(const std::shared_ptr<TextDocument>& document, qint64 from, qint64 to)
    : document_(document), from_(from), to_(to) {}

QStringList SelectionOffer::formats() const {
    return {kPlainUtf8, kPlain};
}

bool SelectionOffer::hasFormat(const QString& type) const {
    return type == kPlainUtf8 || type == kPlain;
}

QVariant SelectionOffer::retrieveData(const QString& type, QMetaType) const {
    // Any other type gets an invalid QVariant, which Qt takes as having no data for it.
    if (!hasFormat(type)) return {};
    // Only the first request builds the text; a request in the other format returns the same kept
    // array.
    if (!text_) {
        const std::shared_ptr<TextDocument> document = document_.lock();
        CopiedText copied;
        // With the document already freed, CopyText is never called and copied keeps its default
        // value for the test below.
        if (document) copied = CopyText(DocumentSnapshot(document), from_, to_);
        // Empty, not null: Qt takes a null array for data it does not have.
        text_ = copied.outcome == CopyOutcome::Done && !copied.utf8.isNull() ? copied.utf8 : QByteArray("");
    }
    return *text_;
}

QMimeData* CopiedTextData(const QByteArray& utf8) {
    auto* data = new QMimeData;
    data->setData(kPlainUtf8, utf8);
    data->setData(kPlain, utf8);
    return data;
}

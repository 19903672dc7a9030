#include "SelectionOffer.h"

SelectionOffer::SelectionOffer(const std::shared_ptr<TextDocument>& document, qint64 from, qint64 to)
    : document_(document), from_(from), to_(to) {}

QStringList SelectionOffer::formats() const {
    return {QStringLiteral("text/plain")};
}

bool SelectionOffer::hasFormat(const QString& type) const {
    return type == u"text/plain";
}

QVariant SelectionOffer::retrieveData(const QString& type, QMetaType) const {
    if (!hasFormat(type)) return {};
    const std::shared_ptr<TextDocument> document = document_.lock();
    return document ? document->Text(from_, to_) : QStringLiteral("");
}

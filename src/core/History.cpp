#include "History.h"

#include <QtGlobal>

#include <algorithm>

const QString& History::operator[](int index) const {
    Q_ASSERT(index >= 0 && index < Size);
    return entries_[static_cast<std::size_t>(index)];
}

void History::Set(int index, const QString& path) {
    Q_ASSERT(index >= 0 && index < Size);
    entries_[static_cast<std::size_t>(index)] = path;
}

void History::Update(const QString& path) {
    const auto found = std::find(entries_.begin(), entries_.end(), path);
    // Not found: the whole list shifts and the last entry falls off the end.
    const auto last = found == entries_.end() ? entries_.end() - 1 : found;
    // Copy first: path may refer to one of the entries about to be overwritten.
    QString front = path;
    std::move_backward(entries_.begin(), last, last + 1);
    entries_.front() = std::move(front);
}

QString History::Caption(int k) const {
    return (*this)[k] + QStringLiteral("(&") + QString::number(k) + u')';
}

bool History::Visible(int k) const {
    return !(*this)[k].isEmpty();
}

void History::LoadCompacted(const std::array<QString, Size>& stored) {
    std::size_t counter = 0;
    for (const QString& value : stored) {
        if (!value.isEmpty()) entries_[counter++] = value;
    }
}

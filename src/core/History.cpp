/*
 * Keeps the ten recent paths, with an opened flag per slot that moves with its entry, and merges
 * them with another window's saved list. Update rotates the slots up to the found one (or the
 * whole array) one place, shifting entries and flags in step. Set and LoadCompacted clear the
 * flag, so Opened lists only what Update put in front.
 */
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
    opened_[static_cast<std::size_t>(index)] = false;
}

void History::Update(const QString& path) {
    const auto found = std::find(entries_.begin(), entries_.end(), path);
    // Not found: the whole list shifts and the last entry falls off the end.
    const auto last = found == entries_.end() ? entries_.end() - 1 : found;
    // Copy first: path may refer to one of the entries about to be overwritten.
    QString front = path;
    std::move_backward(entries_.begin(), last, last + 1);
    entries_.front() = std::move(front);
    // The flags shift over the same slots as the entries, ending at the same offset.
    const auto lastFlag = opened_.begin() + (last - entries_.begin());
    std::move_backward(opened_.begin(), lastFlag, lastFlag + 1);
    opened_.front() = true;
}

QStringList History::Opened() const {
    QStringList opened;
    for (std::size_t k = 0; k < entries_.size(); ++k) {
        if (opened_[k] && !entries_[k].isEmpty()) opened.append(entries_[k]);
    }
    return opened;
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
        if (value.isEmpty()) continue;
        opened_[counter] = false;
        entries_[counter++] = value;
    }
}

std::array<QString, History::Size> MergedHistory(const QStringList& opened,
                                                 const std::array<QString, History::Size>& stored,
                                                 const std::array<QString, History::Size>& own) {
    std::array<QString, History::Size> merged;
    std::size_t count = 0;
    const auto add = [&](const QString& path) {
        // Once ten paths are kept, later ones are dropped; empty paths are never added.
        if (count == merged.size() || path.isEmpty()) return;
        if (std::find(merged.begin(), merged.begin() + std::ptrdiff_t(count), path) !=
            merged.begin() + std::ptrdiff_t(count))
            return;
        merged[count++] = path;
    };
    for (const QString& path : opened) add(path);
    for (const QString& path : stored) add(path);
    for (const QString& path : own) add(path);
    return merged;
}

#include "ChangeMarks.h"

#include "LineDiff.h"
#include "TextDocument.h"

#include <algorithm>
#include <span>

namespace {

// A line's identity across two documents: its stored hash, or for a line without one, where it
// lies and the fingerprints of the blocks it spans (equal only when its bytes cannot have changed).
// Lines known by neither never match anything (unique is different for every line).
quint64 Identity(const TextDocument& document, qint64 line, quint64 unique) {
    if (const std::optional<quint32> hash = document.LineHash(line)) return *hash;
    const qint64 start = document.LineByteStart(line);
    const qint64 end = document.LineByteEnd(line);
    quint64 mixed = quint64(start) * 0x9E3779B97F4A7C15ull ^ quint64(end - start);
    for (qint64 block = start / kFingerprintBlock; block <= std::max(start, end - 1) / kFingerprintBlock; ++block) {
        const std::optional<quint64> print = document.BlockFingerprint(block);
        if (!print) return unique;
        mixed = (mixed ^ *print) * 0xFF51AFD7ED558CCDull;
    }
    return mixed | (quint64(1) << 63);
}

// Bytes the same at the same offsets hold the same lines, so past the stored hashes the lines in
// common are found a fingerprint block at a time, in proportion to the blocks, not to the lines.
// Both bounds below are safe underestimates, refined line by line by the caller.

// Lines at the start of both documents that lie wholly in the blocks they share from the first.
qint64 LinesInSameLeadingBlocks(const TextDocument& before, const TextDocument& after) {
    if (before.Encoding() != after.Encoding()) return 0;
    qint64 block = 0;
    for (;; ++block) {
        const std::optional<quint64> a = before.BlockFingerprint(block);
        if (!a || a != after.BlockFingerprint(block)) break;
    }
    const qint64 same = std::min({block * kFingerprintBlock, before.ByteSize(), after.ByteSize()});
    if (same == 0) return 0;
    // Lines before the one that holds the first byte not shared end within the shared bytes.
    return std::min(before.LineOfByte(same), after.LineOfByte(same));
}

// Bytes read and fingerprinted from the new document, at most, to find the old blocks again
// where a rewrite moved them: tens of milliseconds.
constexpr qint64 kMovedCompareBytes = qint64(64) << 20;

// Lines at the end of both documents that start past the first byte of the old blocks found
// again at the new end, where the change in size moved them (a line start depends on the byte
// before it). The old blocks' stored fingerprints are compared with the new ones in place, or
// with the new bytes where the blocks would now lie, read for kMovedCompareBytes at most.
qint64 LinesInSameTrailingBlocks(const TextDocument& before, const TextDocument& after) {
    const qint64 oldSize = before.ByteSize();
    const qint64 shift = after.ByteSize() - oldSize;
    const DocumentEncoding encoding = before.Encoding();
    const bool wide = encoding == DocumentEncoding::Utf16LE || encoding == DocumentEncoding::Utf16BE;
    if (oldSize == 0 || encoding != after.Encoding() || (wide && shift % 2 != 0)) return 0;
    qint64 budget = kMovedCompareBytes;
    qint64 block = (oldSize - 1) / kFingerprintBlock;
    for (; block >= 0; --block) {
        const std::optional<quint64> old = before.BlockFingerprint(block);
        if (!old) break;
        const qint64 start = block * kFingerprintBlock;
        const qint64 end = std::min(start + kFingerprintBlock, oldSize);
        if (shift == 0) {
            if (old != after.BlockFingerprint(block)) break;
            continue;
        }
        budget -= end - start;
        if (start + shift < 0 || budget < 0 || old != after.RangeFingerprint(start + shift, end + shift)) break;
    }
    const qint64 from = (block + 1) * kFingerprintBlock + 2;
    if (from >= oldSize) return 0;
    const auto linesFrom = [](const TextDocument& d, qint64 byte) {
        const qint64 line = d.LineOfByte(byte);
        const qint64 first = d.LineByteStart(line) >= byte ? line : line + 1;
        return std::max<qint64>(0, d.TextLineCount() - first);
    };
    return std::min(linesFrom(before, from), linesFrom(after, from + shift));
}

}  // namespace

void ChangeMarks::Remember(const TextDocument& document) {
    lineCount_ = document.LineCount();
    const qint64 last = lineCount_ - 1;
    lastLineBytes_ = document.LineByteEnd(last) - document.LineByteStart(last);
    textLines_ = document.TextLineCount();
}

void ChangeMarks::Reset(const TextDocument& document) {
    Seen(document);
}

void ChangeMarks::Seen(const TextDocument& document) {
    runs_.clear();
    marked_ = 0;
    firstAdded_ = -1;
    Remember(document);
    seenEnd_ = textLines_;
}

void ChangeMarks::Mark(qint64 first, qint64 last) {
    if (last <= first) return;
    if (!runs_.empty() && runs_.back().last >= first) {
        // Only ever called in line order: the new run joins the last one.
        const qint64 grown = std::max(runs_.back().last, last);
        marked_ += grown - runs_.back().last;
        runs_.back().last = grown;
        return;
    }
    runs_.push_back({first, last});
    marked_ += last - first;
}

void ChangeMarks::Recount() {
    marked_ = 0;
    for (const LineRun& run : runs_) marked_ += run.last - run.first;
}

void ChangeMarks::Appended(const TextDocument& document) {
    const qint64 oldLast = lineCount_ - 1;
    const qint64 textLines = document.TextLineCount();
    const qint64 lastBytes = document.LineByteEnd(oldLast) - document.LineByteStart(oldLast);
    // The old last line was open: an append may have extended it, never changed what it held.
    const qint64 from = lastBytes != lastLineBytes_ ? oldLast : oldLast + 1;
    if (firstAdded_ < 0 && textLines > seenEnd_) firstAdded_ = seenEnd_;
    Mark(from, textLines);
    Remember(document);
}

void ChangeMarks::Replaced(const TextDocument& before, const TextDocument& after) {
    const qint64 oldLines = before.TextLineCount();
    const qint64 newLines = after.TextLineCount();
    const qint64 common = std::min(oldLines, newLines);
    // Leading lines in common: the stored hashes first, compared as arrays.
    qint64 head = 0;
    const qint64 hashedBoth = std::min({before.HashedLines(), after.HashedLines(), common});
    {
        const std::span<const quint32> a = before.StoredLineHashes().first(size_t(hashedBoth));
        const std::span<const quint32> b = after.StoredLineHashes().first(size_t(hashedBoth));
        head = std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin();
    }
    const quint64 oldUnique = quint64(1) << 62;
    const quint64 newUnique = quint64(3) << 61;
    const auto oldId = [&](qint64 line) { return Identity(before, line, oldUnique + quint64(line)); };
    const auto newId = [&](qint64 line) { return Identity(after, line, newUnique + quint64(line)); };
    if (head == hashedBoth) {
        head = std::max(head, std::min(common, LinesInSameLeadingBlocks(before, after)));
        while (head < common && oldId(head) == newId(head)) ++head;
    }
    // Trailing lines in common, after the head: those past the stored hashes one by one, then
    // the stored ones as arrays.
    qint64 tail = 0;
    if (before.HashedLines() < oldLines - 1 || after.HashedLines() < newLines - 1)
        tail = std::min(common - head, LinesInSameTrailingBlocks(before, after));
    const auto tailMatches = [&] { return oldId(oldLines - 1 - tail) == newId(newLines - 1 - tail); };
    while (tail < common - head &&
           (oldLines - 1 - tail >= before.HashedLines() || newLines - 1 - tail >= after.HashedLines()) &&
           tailMatches()) {
        ++tail;
    }
    if (tail < common - head && oldLines - 1 - tail < before.HashedLines() &&
        newLines - 1 - tail < after.HashedLines()) {
        const qint64 room = common - head - tail;
        const std::span<const quint32> a =
            before.StoredLineHashes().subspan(size_t(oldLines - tail - room), size_t(room));
        const std::span<const quint32> b =
            after.StoredLineHashes().subspan(size_t(newLines - tail - room), size_t(room));
        tail += std::mismatch(a.rbegin(), a.rend(), b.rbegin()).first - a.rbegin();
    }

    const qint64 oldMiddle = oldLines - tail - head;
    const qint64 newMiddle = newLines - tail - head;
    std::optional<KeptLines> kept;
    if (oldMiddle == 0 || newMiddle == 0) {
        kept.emplace();
    } else if (oldMiddle + newMiddle <= kDiffLinesCap) {
        std::vector<quint64> a(static_cast<size_t>(oldMiddle));
        std::vector<quint64> b(static_cast<size_t>(newMiddle));
        for (qint64 i = 0; i < oldMiddle; ++i) a[size_t(i)] = oldId(head + i);
        for (qint64 i = 0; i < newMiddle; ++i) b[size_t(i)] = newId(head + i);
        kept = CommonLines(a, b, kDiffCap);
    }
    if (!kept) kept.emplace();

    // Old marks follow their lines: the head stays, the middle moves where the diff keeps it,
    // the tail shifts by the change in length.
    const std::vector<LineRun> old = std::move(runs_);
    runs_.clear();
    const auto wasMarked = [&](qint64 line) {
        const auto it = std::upper_bound(old.begin(), old.end(), line,
                                         [](qint64 value, const LineRun& run) { return value < run.first; });
        return it != old.begin() && line < std::prev(it)->last;
    };
    for (const LineRun& run : old) Mark(run.first, std::min(run.last, head));
    qint64 next = head;  // the first new middle line not placed yet
    for (const auto& [oldLine, newLine] : *kept) {
        Mark(next, head + newLine);  // lines the diff does not keep are new or changed
        if (wasMarked(head + oldLine)) Mark(head + newLine, head + newLine + 1);
        next = head + newLine + 1;
    }
    Mark(next, head + newMiddle);
    const qint64 shift = newLines - oldLines;
    for (const LineRun& run : old) {
        const qint64 first = std::max(run.first, oldLines - tail);
        if (first < run.last) Mark(first + shift, std::min(run.last, oldLines) + shift);
    }
    Recount();

    if (firstAdded_ >= 0) {
        if (firstAdded_ >= oldLines - tail) {
            firstAdded_ += shift;
        } else if (firstAdded_ >= head) {
            firstAdded_ = head;
        }
        if (firstAdded_ >= newLines) firstAdded_ = -1;
    }
    seenEnd_ =
        std::clamp<qint64>(seenEnd_ >= oldLines - tail ? seenEnd_ + shift : std::min(seenEnd_, head), 0, newLines);
    Remember(after);
}

void ChangeMarks::Loaded(LoadKind kind, const TextDocument* before, const TextDocument& after) {
    switch (kind) {
    case LoadKind::Unchanged:
    case LoadKind::Missing:
    case LoadKind::Failed: return;
    case LoadKind::Appended: Appended(after); return;
    case LoadKind::Replaced:
        if (before != nullptr) {
            Replaced(*before, after);
        } else {
            Reset(after);
        }
        return;
    }
}

bool ChangeMarks::IsMarked(qint64 line) const {
    const auto it = std::upper_bound(runs_.begin(), runs_.end(), line,
                                     [](qint64 value, const LineRun& run) { return value < run.first; });
    return it != runs_.begin() && line < std::prev(it)->last;
}

qint64 ChangeMarks::NextRun(qint64 line) const {
    const auto it = std::upper_bound(runs_.begin(), runs_.end(), line,
                                     [](qint64 value, const LineRun& run) { return value < run.first; });
    return it == runs_.end() ? -1 : it->first;
}

qint64 ChangeMarks::PreviousRun(qint64 line) const {
    const auto it = std::lower_bound(runs_.begin(), runs_.end(), line,
                                     [](const LineRun& run, qint64 value) { return run.first < value; });
    return it == runs_.begin() ? -1 : std::prev(it)->first;
}

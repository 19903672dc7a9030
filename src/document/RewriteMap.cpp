#include "RewriteMap.h"

#include "TextDocument.h"

#include <algorithm>
#include <optional>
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

qint64 RewriteMap::NewLine(qint64 oldLine) const {
    if (oldLine < 0 || oldLine >= oldLines) return -1;
    if (oldLine < head) return oldLine;
    if (oldLine >= oldLines - tail) return oldLine + newLines - oldLines;
    const qint64 inMiddle = oldLine - head;
    const auto at =
        std::lower_bound(middle.begin(), middle.end(), inMiddle,
                         [](const std::pair<qint64, qint64>& kept, qint64 line) { return kept.first < line; });
    return at != middle.end() && at->first == inMiddle ? head + at->second : -1;
}

qint64 RewriteMap::NewPlace(qint64 oldLine) const {
    if (oldLine <= head) return std::max<qint64>(0, oldLine);
    if (oldLine >= oldLines - tail) return std::min(oldLine, oldLines) + newLines - oldLines;
    const qint64 inMiddle = oldLine - head;
    const auto at =
        std::lower_bound(middle.begin(), middle.end(), inMiddle,
                         [](const std::pair<qint64, qint64>& kept, qint64 line) { return kept.first < line; });
    return head + (at != middle.end() ? at->second : NewMiddle());
}

std::vector<qint64> RewriteMap::Deletions() const {
    std::vector<qint64> places;
    qint64 oldBefore = -1;
    qint64 newBefore = -1;
    const auto gap = [&](qint64 oldLine, qint64 newLine) {
        if (oldLine - oldBefore > newLine - newBefore) places.push_back(head + newLine);
        oldBefore = oldLine;
        newBefore = newLine;
    };
    for (const auto& [oldLine, newLine] : middle) gap(oldLine, newLine);
    gap(OldMiddle(), NewMiddle());
    return places;
}

RewriteMap CompareRewrite(const TextDocument& before, const TextDocument& after) {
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
    } else if (oldMiddle + newMiddle <= kRewriteDiffLinesCap) {
        std::vector<quint64> a(static_cast<size_t>(oldMiddle));
        std::vector<quint64> b(static_cast<size_t>(newMiddle));
        for (qint64 i = 0; i < oldMiddle; ++i) a[size_t(i)] = oldId(head + i);
        for (qint64 i = 0; i < newMiddle; ++i) b[size_t(i)] = newId(head + i);
        kept = CommonLines(a, b, kRewriteDiffCap);
    }

    RewriteMap map;
    map.oldLines = oldLines;
    map.newLines = newLines;
    map.head = head;
    map.tail = tail;
    if (kept) map.middle = std::move(*kept);
    return map;
}

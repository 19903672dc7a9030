#include "MatchOffsets.h"

#include <algorithm>
#include <limits>

TextMatch MatchOffsets::Offset(const ChunkSearch& search, const Chunk& chunk, const char* data, const RawMatch& raw) {
    if (chunk.byteStart != chunkStart_ || chunk.byteEnd != chunkEnd_ || data != chunkData_) {
        chunkStart_ = chunk.byteStart;
        chunkEnd_ = chunk.byteEnd;
        chunkData_ = data;
        lineStartsValid_ = false;
        walk_.valid = false;
    }
    constexpr qint64 kAll = std::numeric_limits<qint64>::max();
    if (search.ByBytes()) {
        const qint64 byte = chunk.byteStart + raw.position;
        const qint64 line = s_.LineOfByte(byte);
        qint64 base = s_.LineCharStart(line);
        qint64 walkFrom = s_.LineByteStart(line) - chunk.byteStart;
        if (line == chunk.line) {
            base += chunk.unitsBefore;
            walkFrom = 0;
        }
        // Matches come in order, forward or backward: a line with many of them is walked
        // once, not once for each, from the last match looked at (both are character starts).
        if (!walk_.valid || walk_.line != line) walk_ = {true, line, walkFrom, 0};
        qint64 passed = 0;
        if (raw.position >= walk_.byte) {
            AdvanceUnits(s_.Encoding(), data, walk_.byte, raw.position, kAll, false, &passed);
            walk_.units += passed;
        } else {
            AdvanceUnits(s_.Encoding(), data, raw.position, walk_.byte, kAll, false, &passed);
            walk_.units -= passed;
        }
        walk_.byte = raw.position;
        return {base + walk_.units, raw.length};
    }
    if (!lineStartsValid_) {
        // Where each line of the decoded chunk begins; CR LF is one break.
        lineStarts_.assign(1, 0);
        const QString& text = search.Text();
        const qsizetype size = text.size();
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t u = text[i].unicode();
            if (u == u'\r' && i + 1 < size && text[i + 1] == u'\n') ++i;
            if (u == u'\r' || u == u'\n') lineStarts_.push_back(i + 1);
        }
        lineStartsValid_ = true;
    }
    const qint64 k = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), raw.position) - lineStarts_.begin() - 1;
    const qint64 line = chunk.line + k;
    const qint64 base = s_.LineCharStart(line) + (k == 0 ? chunk.unitsBefore : 0);
    return {base + raw.position - lineStarts_[size_t(k)], raw.length};
}

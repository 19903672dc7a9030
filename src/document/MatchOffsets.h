#pragma once

#include "ChunkWalk.h"

#include <vector>

// Turns matches found in a chunk into offsets of the whole text (line breaks counted as two).
// Matches of one chunk come in order, forward or backward: a line with many of them is walked
// once, not once for each. One per thread.
class MatchOffsets {
public:
    explicit MatchOffsets(const DocumentSnapshot& snapshot) : s_(snapshot) {}

    // The offset in the text of raw, found in chunk (read at data) by search's last Scan.
    TextMatch Offset(const ChunkSearch& search, const Chunk& chunk, const char* data, const RawMatch& raw);

private:
    const DocumentSnapshot& s_;
    // The chunk the state below describes.
    qint64 chunkStart_ = -1;
    qint64 chunkEnd_ = -1;
    const char* chunkData_ = nullptr;
    // Where each line of the decoded chunk begins.
    std::vector<qint64> lineStarts_;
    bool lineStartsValid_ = false;
    // How far the line of the last match has been walked in bytes: to byte of the chunk, passing
    // units code units from where it began.
    struct Walked {
        bool valid = false;
        qint64 line = 0;
        qint64 byte = 0;
        qint64 units = 0;
    } walk_;
};

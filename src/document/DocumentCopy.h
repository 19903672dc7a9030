#pragma once

#include "DocumentSnapshot.h"
#include "LineSource.h"

#include <QByteArray>

#include <functional>
#include <limits>

// How a copy of text ended.
enum class CopyOutcome {
    Done,       // the text is complete
    Stale,      // bytes read back no longer match what was loaded: nothing is copied
    TooLarge,   // the text would pass the limit (or memory ran out): nothing is copied
    Cancelled,  // given up on request
};

// What a copy may be asked for while it runs: whether to give up (checked between chunks) and how
// far it has come in bytes of the file (done of total, after every chunk). Either may be empty.
struct CopyControl {
    std::function<bool()> cancelled;
    std::function<void(qint64 done, qint64 total)> progress;
    // The most bytes of text the copy may make.
    qint64 limit = std::numeric_limits<qint64>::max();
};

struct CopiedText {
    CopyOutcome outcome = CopyOutcome::Done;
    // Done: the text; otherwise empty.
    QByteArray utf8;
};

// The text between two character offsets of the snapshot (normalized as TextDocument does) as
// UTF-8, lines separated by "\n": exactly the characters the view shows for them (NUL as U+2400,
// bytes that are no character as the document decodes them), and a character that an offset cuts
// in two is taken whole. Runs of plain valid text go over as they are; the rest is decoded line by
// line. Every byte is checked against its fingerprint first, so the text is never made of bytes
// that were not loaded. Costs a read of the lines' bytes and a pass over them, in chunks of a
// megabyte; memory is the text and a chunk. Any one thread (the snapshot's rules).
CopiedText CopyText(const DocumentSnapshot& snapshot, qint64 from, qint64 to, const CopyControl& control = {});

// Which rows of a LineSource a copy takes (a filter's rows): the lines they show, from unit
// firstUnit of row firstRow to unit lastUnit of row lastRow (units of each row's own text).
struct CopyRows {
    // Answers LineCount and FileLine on the copying thread: LineSource::RowsCopy, or the source
    // itself for a copy made on its own thread.
    std::shared_ptr<const LineSource> lines;
    qint64 firstRow = 0;
    qint64 firstUnit = 0;
    qint64 lastRow = 0;
    qint64 lastUnit = 0;
};

// The text of rows as CopyText makes it of the lines they show, the rows joined by "\n": what
// the rows show, as they are shown. Rows that show lines one after another are copied as one
// stretch of the file. Progress counts rows (done of total). A row past the snapshot's lines ends
// the copy Stale. Costs CopyText's for each stretch; any one thread (the snapshot's rules).
CopiedText CopyRowsText(const DocumentSnapshot& snapshot, const CopyRows& rows, const CopyControl& control = {});

// Bytes of the file that a copy of the text between from and to reads: from the start of the
// first line it touches to the end of the last. O(log lines).
qint64 CopySpanBytes(const DocumentSnapshot& snapshot, qint64 from, qint64 to);

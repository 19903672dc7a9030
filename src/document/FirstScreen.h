#pragma once

#include "DocumentReader.h"
#include "TextDocument.h"

#include <QString>

#include <memory>
#include <optional>

// The first screen of a big file, shown before its index is complete: a small document of the
// bytes at one end of the file, read straight from it. Its lines are counted from its first
// byte, so their numbers in the file are known only for the file's head (TextDocument::
// LineNumbersKnown); the full document replaces it once its load ends.

// Which end of the file a first screen shows.
enum class FirstScreenEnd { Head, Tail };

// Bytes a first screen holds: many screens of any log's lines, read in a millisecond or two.
inline constexpr qint64 kFirstScreenBytes = qint64(256) << 10;
// How far before the tail's bytes a line start is looked for: a last line up to this long shows
// from its start; a longer one from the middle.
inline constexpr qint64 kFirstScreenLineSearch = qint64(1) << 20;
// The index budget of a first screen: ample for its bytes and for the appends that reach it
// while the full load runs, and a small reservation beside the documents the loads make.
inline constexpr qint64 kFirstScreenLimit = qint64(16) << 20;

struct FirstScreenOptions {
    FirstScreenEnd end = FirstScreenEnd::Tail;
    // The encoding the user chose; nullopt tells it as the full load would (FirstScreenEncoding).
    std::optional<DocumentEncoding> encoding;
    // Escape sequences are hidden, as DocumentReadOptions::hideEscapes.
    bool hideEscapes = false;
    qint64 bytes = kFirstScreenBytes;
    qint64 limit = kFirstScreenLimit;
};

// The encoding a load of the whole file (size bytes of file) decides, told from what a first
// screen reads: the file's first kDetectionSample bytes (a byte order mark, ISO-2022-JP's escapes,
// UTF-16's zeros) and bytes [from, to), the screen's own; UTF-8 when both are valid UTF-8, else
// as DocumentBuilder::DetectedEncoding tells it from the same kind of samples. The full load sees
// the whole file, so it may decide otherwise (invalid bytes that only its middle holds); its
// document then simply replaces the screen. chosen, when given, is the answer. Costs two reads of
// at most kFirstScreenBytes.
DocumentEncoding FirstScreenEncoding(const ByteSource& file, qint64 size, qint64 from, qint64 to,
                                     const std::optional<DocumentEncoding>& chosen);

// The bytes [from, to) of a file of size bytes that a first screen of about bytes shows at end,
// each end at a line start: the head up to the end of its last whole line, the tail from the
// start of the line that holds its first byte (found up to kFirstScreenLineSearch back; past
// that, from a character boundary in the middle of the line). Line breaks (CR, LF, CR LF) are
// found by bytes alone: in UTF-8, Shift_JIS, EUC-JP and ISO-2022-JP they are single bytes that
// are never part of a character; in UTF-16 they are units at even offsets from the file's start.
// A file of at most bytes is shown whole. Costs a read of at most bytes plus the search.
struct FirstScreenRange {
    qint64 from = 0;
    qint64 to = 0;
};
FirstScreenRange FindFirstScreenRange(const ByteSource& file, qint64 size, DocumentEncoding encoding,
                                      FirstScreenEnd end, qint64 bytes);

// A first screen of size bytes of file: a document of FindFirstScreenRange's bytes in
// FirstScreenEncoding, lines counted from their start; its bytes are read from file at
// FileByteBase() on. An ISO-2022-JP screen starts in ASCII, as the full load starts every line.
// Throws KelmoraError when the bytes cannot be read or indexed within options.limit. Costs the
// reads above and an index pass over the screen's bytes.
std::shared_ptr<TextDocument> ReadFirstScreen(std::shared_ptr<const ByteSource> file, qint64 size,
                                              const FirstScreenOptions& options);

// ReadFirstScreen of the file at path, opened as ReadDocumentFile opens it, as a read for a
// DocumentLoader (a Replaced read of the screen, or Failed/Missing with the reason). Never throws.
DocumentRead ReadFirstScreenFile(const QString& path, const FirstScreenOptions& options);

// A tail's first screen continued by what the file at path holds past it now (an append while
// the full load runs), for a DocumentLoader: Appended with the growth, Unchanged when nothing
// was added, Failed when its last block no longer matches or the screen's budget is spent. Costs
// a read of what was added. Never throws.
DocumentRead GrowFirstScreenFile(const QString& path, const std::shared_ptr<TextDocument>& screen);

// Where a character offset of a document lies in its file: the byte where its line starts
// and the characters before it in that line.
struct FilePlace {
    qint64 lineByte = 0;
    qint64 column = 0;
};
// The place of offset (clamped) in document, a first screen or a whole document. O(log lines).
FilePlace PlaceInFile(const TextDocument& document, qint64 offset);
// The character offset in document of place: the start of the line that holds place's byte, plus
// the column within that line's length; a byte outside document's bytes goes to its first or last
// line. O(log lines).
qint64 OffsetOfPlace(const TextDocument& document, const FilePlace& place);
// The line of document that holds place's byte, clamped to its lines. O(log lines).
qint64 LineOfPlace(const TextDocument& document, const FilePlace& place);

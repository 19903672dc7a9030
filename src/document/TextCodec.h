#pragma once

#include <QString>

#include <optional>

// How the bytes of a document are read as text. The choice follows the file's bytes: UTF-8 after
// a UTF-8 BOM, UTF-16 after a UTF-16 BOM, UTF-8 when all bytes are valid UTF-8 (an unfinished
// character at the very end counts as valid: the writer may be in the middle of it), CP932
// otherwise.
enum class DocumentEncoding { Utf8, Utf8Bom, Utf16LE, Utf16BE, Cp932 };

// The encoding a byte order mark at the start of data names, if any.
std::optional<DocumentEncoding> EncodingFromBom(const char* data, qint64 size);

// Bytes of the byte order mark the encoding implies (0 for Utf8 and Cp932).
qint64 BomLength(DocumentEncoding encoding);

// A short name for messages and tests ("UTF-8", "UTF-8 BOM", "UTF-16LE", "UTF-16BE", "CP932").
const char* EncodingName(DocumentEncoding encoding);

// The text of size bytes that begin at a character boundary and hold no line break. Every NUL is
// shown as U+2400. Bytes that are no valid character become U+FFFD one by one (UTF-8) or follow the
// CP932 converter (U+001A for a lone lead byte). atDocumentEnd says the bytes run to the end of the
// document: an unfinished character there is shown as one placeholder, because the rest may still
// arrive. The result has exactly as many UTF-16 code units as the line scanner counts for the same
// bytes. Costs one pass over the bytes.
QString DecodeText(DocumentEncoding encoding, const char* data, qint64 size, bool atDocumentEnd);

// Walks whole characters from byte from (a character boundary) towards byte to, until at least
// wanted UTF-16 code units have been passed or to is reached. Returns the byte where it stopped (a
// character boundary) and stores the code units passed in *passed. atDocumentEnd as for DecodeText:
// an unfinished character at to is then not passed. Costs a pass over the bytes walked.
qint64 AdvanceUnits(DocumentEncoding encoding, const char* data, qint64 from, qint64 to, qint64 wanted,
                    bool atDocumentEnd, qint64* passed);

// AdvanceUnits that stops at the first character boundary at or after stopAt (<= to), reading
// characters that straddle stopAt from the bytes up to to: lets a caller walk a long line a
// window at a time.
qint64 AdvanceUnitsUntil(DocumentEncoding encoding, const char* data, qint64 from, qint64 stopAt, qint64 to,
                         qint64 wanted, bool atDocumentEnd, qint64* passed);

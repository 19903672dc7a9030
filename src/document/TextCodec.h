#pragma once

#include "AnsiEscapes.h"

#include <QString>

#include <optional>

// How the bytes of a document are read as text. Unless the user chose one, the choice follows
// the file's bytes (EncodingDetection.h): UTF-8 or UTF-16 after a byte order mark, UTF-16 without
// one when its zero bytes say so, UTF-8 when all bytes are valid UTF-8 (an unfinished character at
// the very end counts as valid: the writer may be in the middle of it), else UTF-8 again when its
// valid characters far outnumber its invalid bytes, else CP932, EUC-JP or ISO-2022-JP as the
// detector finds. Utf8Bom is UTF-8 that may hold invalid bytes, each maximal subpart of them shown
// as one U+FFFD: a file with a UTF-8 BOM, one the user asked to read as UTF-8, or one found to be
// UTF-8 with stray bytes.
enum class DocumentEncoding { Utf8, Utf8Bom, Utf16LE, Utf16BE, Cp932, EucJp, Iso2022Jp };

// The encoding a byte order mark at the start of data names, if any.
std::optional<DocumentEncoding> EncodingFromBom(const char* data, qint64 size);

// Bytes of the byte order mark the encoding implies (0 for Utf8 and Cp932).
qint64 BomLength(DocumentEncoding encoding);

// Bytes of the byte order mark that begins data and fits the encoding: 3 for EF BB BF under
// Utf8Bom, 2 for FF FE under Utf16LE and FE FF under Utf16BE, else 0.
qint64 BomLengthIn(DocumentEncoding encoding, const char* data, qint64 size);

// A short name for messages and tests ("UTF-8", "UTF-8 BOM", "UTF-16LE", "UTF-16BE", "CP932",
// "EUC-JP", "ISO-2022-JP").
const char* EncodingName(DocumentEncoding encoding);

// The text of size bytes that begin at a character boundary and hold no line break. Every NUL is
// shown as U+2400. Bytes that are no valid character become one U+FFFD for each maximal subpart
// (UTF-8, see TextGrammar::ReadUtf8Char) or follow the CP932 converter (U+001A for a lone lead
// byte). atDocumentEnd says the bytes run to the end of the document: an unfinished character
// there is shown as one placeholder, because the rest may still arrive. The result has exactly as many UTF-16 code units as the line scanner counts for the same
// bytes. Costs one pass over the bytes.
QString DecodeText(DocumentEncoding encoding, const char* data, qint64 size, bool atDocumentEnd);

// Walks whole characters from byte from (a character boundary) towards byte to, until at least
// wanted UTF-16 code units have been passed or to is reached. Returns the byte where it stopped (a
// character boundary) and stores the code units passed in *passed. atDocumentEnd as for DecodeText:
// an unfinished character at to is then not passed. Costs a pass over the bytes walked.
// grammar, when given (not for ISO-2022-JP), is where escape sequences stand at from: their
// characters are walked over without being counted, and it is left where they stand at the stop.
qint64 AdvanceUnits(DocumentEncoding encoding, const char* data, qint64 from, qint64 to, qint64 wanted,
                    bool atDocumentEnd, qint64* passed, AnsiGrammar* grammar = nullptr);

// AdvanceUnits that stops at the first character boundary at or after stopAt (<= to), reading
// characters that straddle stopAt from the bytes up to to: lets a caller walk a long line a
// window at a time.
qint64 AdvanceUnitsUntil(DocumentEncoding encoding, const char* data, qint64 from, qint64 stopAt, qint64 to,
                         qint64 wanted, bool atDocumentEnd, qint64* passed, AnsiGrammar* grammar = nullptr);

// ISO-2022-JP is read with a state (the character set last designated), which every line starts
// afresh in ASCII. Text in the middle of a line is read with the designation in force there put
// before it: the escape sequence that bytes [from, at) of data designate last (empty for ASCII),
// or nullopt when they hold none. Costs a backward pass over the bytes up to that escape.
std::optional<QByteArray> Iso2022DesignationBefore(const char* data, qint64 from, qint64 at);

#pragma once

// A second reading of the watched file's decoding rules, written plainly over the whole text at
// once: the fuzz targets hold the line-indexed document to it.

#include <QByteArray>
#include <QString>

// How the bytes of a watched file are read as text.
enum class TextEncoding { Utf8, Utf8Bom, Utf16LE, Utf16BE, Cp932 };

// UTF-8 after a UTF-8 BOM, UTF-16 after a UTF-16 BOM, UTF-8 when the bytes are valid UTF-8,
// CP932 (Shift_JIS with the Windows extensions) otherwise. Costs one pass over the bytes.
TextEncoding DetectEncoding(const QByteArray& bytes);

// The name QStringDecoder knows the CP932 codec by on this system.
const char* Cp932CodecName();

// The file's text for the view: decoded as DetectEncoding says, BOM dropped, CR, LF and CR LF
// each ending one line (given as "\n"), every NUL shown as U+2400 so nothing after it is lost.
QString DecodeFileText(const QByteArray& bytes);

// The file's text for the view as DecodeFileText gives it, but read as UTF-8 whatever the bytes,
// a UTF-8 BOM dropped: how a file of UTF-8 with stray bytes, or one the user reads as UTF-8, shows.
QString DecodeFileTextAsUtf8(const QByteArray& bytes);

// UTF-8 with invalid bytes: one U+FFFD for each maximal subpart of an ill-formed sequence (the
// longest start of a well-formed one, at least one byte), as the Unicode standard recommends and
// Python's errors="replace" does; a start of a sequence cut off by the end is one U+FFFD too.
// Qt's own decoder gives one for each byte of a sequence cut short instead.
QString DecodeUtf8Replacing(QByteArrayView bytes);

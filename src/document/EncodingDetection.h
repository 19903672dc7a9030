#pragma once

#include "TextCodec.h"

#include <optional>

// How many bytes of a file the encoding is told from, wherever they are taken: the cost of the
// decision does not grow with the file.
inline constexpr qint64 kDetectionSample = qint64(64) << 10;

// What the first bytes of a file say before any UTF-8 check: the encoding a byte order mark
// names; ISO-2022-JP when they are 7-bit and designate its Japanese sets by escape sequences; or
// UTF-16 without a BOM when zero bytes stand in every other place (text of mostly ASCII
// characters). Each of these would also pass as valid UTF-8. nullopt otherwise. Looks at no more
// than kDetectionSample bytes.
std::optional<DocumentEncoding> DetectFromStart(const char* data, qint64 size);

// The encoding of bytes that are not valid UTF-8, from a sample of them (at most
// kDetectionSample bytes are looked at): ISO-2022-JP when 7-bit with its escape sequences,
// UTF-16 when its line breaks and characters say so, CP932 or EUC-JP when the bytes can only be
// that one, else what the charset detector (uchardet) finds; when it names none of these, the one
// under which the bytes hold fewer invalid sequences, CP932 on a tie.
DocumentEncoding DetectLegacyEncoding(const char* data, qint64 size);

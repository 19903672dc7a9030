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

// What a sample says for UTF-8: its well-formed sequences of two to four bytes, and its invalid
// bytes counted as the decoder shows them, one for each maximal subpart (ASCII counts for
// neither). A sequence cut by either end of the sample counts for neither.
struct Utf8Evidence {
    qint64 valid = 0;
    qint64 invalid = 0;
};
Utf8Evidence CountUtf8Evidence(const char* data, qint64 size);

// Valid sequences per invalid one from which bytes that are not valid UTF-8 are read as UTF-8 all
// the same. Measured on 64 KiB samples (the cases of tests/document/EncodingTest.cpp, and real
// Japanese text): UTF-8 logs with stray bytes give 47 (a binary field of 600 bytes, the bytes
// around it alone) to thousands (a line cut here and there); Shift_JIS gives 0.16 to 0.37,
// EUC-JP 0.28 to 0.40 and 0.78 for half-width katakana alone, binary data 0.02 to 0.08. Four lies
// well apart from both sides.
inline constexpr qint64 kUtf8EvidenceRatio = 4;

// Whether a sample of a file whose bytes are not all valid UTF-8 is UTF-8 with stray invalid
// bytes (a line cut in the middle of a character, a binary field, a write cut short): its valid
// multibyte sequences outnumber its invalid ones kUtf8EvidenceRatio times over.
bool MostlyUtf8(const Utf8Evidence& evidence);

// The encoding of bytes that are not valid UTF-8, from a sample of them (at most
// kDetectionSample bytes are looked at): ISO-2022-JP when 7-bit with its escape sequences,
// UTF-16 when its line breaks and characters say so, CP932 or EUC-JP when the bytes can only be
// that one, else what the charset detector (uchardet) finds; when it names none of these, the one
// under which the bytes hold fewer invalid sequences, CP932 on a tie.
DocumentEncoding DetectLegacyEncoding(const char* data, qint64 size);

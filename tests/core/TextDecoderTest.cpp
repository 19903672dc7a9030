/*
 * Checks that DetectEncoding names each input's encoding and DecodeFileText returns its text.
 * Byte-order marks are removed, CRLF, LF and lone CR each become one line break, a NUL becomes
 * U+2400 so it stays visible, and empty input counts as UTF-8.
 */
#include "platform/TextDecoder.h"

#include <gtest/gtest.h>

TEST(TextDecoder, EncodingsAndLineBreaks) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QString text;
        TextEncoding encoding;
    };
    const Case cases[] = {
        {"utf8", "a\r\nb\nc\rd", "a\nb\nc\nd", TextEncoding::Utf8},
        {"utf8 japanese", "\xE6\x97\xA5\xE6\x9C\xAC", QString::fromUtf16(u"日本"), TextEncoding::Utf8},
        {"utf8 bom", "\xEF\xBB\xBFx", "x", TextEncoding::Utf8Bom},
        {"cp932", "\x93\xFA\x96\x7B\r\n", QString::fromUtf16(u"日本\n"), TextEncoding::Cp932},
        {"cp932 nec circled one", "\x87\x40", QString::fromUtf16(u"①"), TextEncoding::Cp932},
        {"cp932 wave dash", "\x81\x60", QString::fromUtf16(u"～"), TextEncoding::Cp932},
        {"utf16le", QByteArray("\xFF\xFE\xE5\x65\x2C\x67\r\0\n\0", 10), QString::fromUtf16(u"日本\n"), TextEncoding::Utf16LE},
        {"utf16be", QByteArray("\xFE\xFF\x65\xE5\x67\x2C", 6), QString::fromUtf16(u"日本"), TextEncoding::Utf16BE},
        {"nul kept", QByteArray("a\0b", 3), QString::fromUtf16(u"a\u2400b"), TextEncoding::Utf8},
        {"crlf then cr", "a\r\r\nb", "a\n\nb", TextEncoding::Utf8},
        {"empty", "", "", TextEncoding::Utf8},
    };
    // In the crlf-then-cr case, the lone CR and the CRLF after it give two breaks, not one.
    for (const Case& c : cases) {
        EXPECT_EQ(DetectEncoding(c.bytes), c.encoding) << c.name;
        EXPECT_EQ(DecodeFileText(c.bytes), c.text) << c.name;
    }
}

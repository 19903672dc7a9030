/*
 * Checks that PathFromBytes and PathToBytes carry any byte sequence from a file name into a
 * QString and back unchanged, and that valid UTF-8 reads as plain text while PathForDisplay shows
 * a replacement character for bytes that are not.
 */
#include "PathCodec.h"

#include <gtest/gtest.h>

TEST(PathCodec, AnyBytesSurviveTheRoundTrip) {
    const QByteArray cases[] = {
        "/tmp/plain.log",
        "/tmp/\xE6\x97\xA5\xE6\x9C\xAC.log",
        "/tmp/caf\xE9.log",
        "/tmp/\x93\xFA\x96\x7B.txt",
        "/tmp/\xED\xA0\x80 surrogate bytes",
        "/tmp/\xF0\x9F\x98\x80 emoji",
        "/tmp/\xC0\xAF overlong",
        "/tmp/trailing \xE6\x97",
        "\xEF\xBB\xBF/tmp/a\xEF\xBB\xBF"
        "b",
    };
    // The hex dump in the failure message names the case that broke, since raw bytes may not
    // print.
    for (const QByteArray& bytes : cases)
        EXPECT_EQ(PathToBytes(PathFromBytes(bytes)), bytes) << bytes.toHex().constData();
}

TEST(PathCodec, ValidNamesReadAsTextAndOthersShowReplacement) {
    EXPECT_EQ(PathFromBytes("/tmp/\xE6\x97\xA5.log"), QString::fromUtf16(u"/tmp/日.log"));
    EXPECT_EQ(PathForDisplay(PathFromBytes("/a\xE9")), QString::fromUtf16(u"/a\uFFFD"));
    EXPECT_EQ(PathForDisplay(PathFromBytes("/\xF0\x9F\x98\x80")), QString::fromUtf16(u"/\U0001F600"));
}

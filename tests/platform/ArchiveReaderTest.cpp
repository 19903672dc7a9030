/*
 * Checks ArchiveReader against every archive format. Each case compresses sample text with
 * Compressed and hands the archive to the reader through an Input callable that gives bytes in
 * chunks. It then drains the reader with Read until Read returns zero. After that, End tells how
 * the stream ended, and Consumed and ErrorNumber report the input used and the failed read's
 * errno. A separate table checks that ArchiveFormatOf tells a format from its first bytes alone.
 */
#include "ArchiveReader.h"

#include "common/Compressed.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cerrno>
#include <cstring>

namespace {

// Bytes handed out in pieces of at most step, as a file read in chunks would be.
ArchiveReader::Input FromMemory(QByteArray bytes, qint64 step = 1 << 20) {
    // The lambda is not mutable, so a captured qint64 could not be advanced; the shared pointer's
    // target can, and it keeps the position with the callable.
    auto offset = std::make_shared<qint64>(0);
    return [bytes = std::move(bytes), offset, step](char* into, qint64 count) -> qint64 {
        // The piece is the least of the request, the step and what is left, and it is 0 once all
        // bytes are out, which ends the input. For example, a 250,000-byte archive with step
        // 100,003 and large requests gives 100,003, then 100,003, then 49,994, then 0.
        const qint64 n = std::min({count, step, qint64(bytes.size()) - *offset});
        std::memcpy(into, bytes.constData() + *offset, size_t(n));
        *offset += n;
        return n;
    };
}

// Everything the reader gives, read count bytes at a time.
QByteArray ReadAll(ArchiveReader& reader, qint64 count = 4093) {
    QByteArray text;
    QByteArray chunk(count, '\0');
    for (;;) {
        const qint64 got = reader.Read(chunk.data(), count);
        EXPECT_LE(got, count);
        // Each test, failing ones included, counts on Read giving 0 once the stream has ended for
        // any reason; otherwise this loop would not stop.
        if (got == 0) break;
        text.append(chunk.constData(), got);
    }
    return text;
}

class EachFormat : public ::testing::TestWithParam<ArchiveFormat> {};

// One instance per entry of kEveryArchiveFormat, named by ArchiveFormatName so a failing format
// shows in the test name.
INSTANTIATE_TEST_SUITE_P(Formats, EachFormat, ::testing::ValuesIn(kEveryArchiveFormat),
                         [](const ::testing::TestParamInfo<ArchiveFormat>& format) {
                             return std::string(ArchiveFormatName(format.param));
                         });

}  // namespace

TEST_P(EachFormat, GivesTheTextWholeAndIsToldByItsMagicBytes) {
    // Over a megabyte: the text crosses many output chunks and the archive several input reads.
    const QByteArray text = SampleLog(1'300'000);
    const QByteArray archive = Compressed(GetParam(), text);
    EXPECT_EQ(ArchiveFormatOf(archive.constData(), archive.size()), GetParam());
    ArchiveReader reader(GetParam(), FromMemory(archive, 100'003));
    EXPECT_EQ(ReadAll(reader), text);
    EXPECT_EQ(reader.End(), ArchiveEnd::Complete);
    // All archive bytes must count as used, so nothing is left unread once the stream is Complete.
    EXPECT_EQ(reader.Consumed(), archive.size());
}

TEST_P(EachFormat, MembersThatFollowOneAnotherAreOneTextAndZerosAfterThemEndNothing) {
    const QByteArray first = SampleLog(5000);
    const QByteArray second = "the second member\n";
    // The 512 zero bytes after the second member still end as Complete, while plain text after a
    // member, in the Corrupt test below, does not.
    const QByteArray archive = Compressed(GetParam(), first) + Compressed(GetParam(), second) + QByteArray(512, '\0');
    ArchiveReader reader(GetParam(), FromMemory(archive, 777));
    EXPECT_EQ(ReadAll(reader, 1000), first + second);
    EXPECT_EQ(reader.End(), ArchiveEnd::Complete);
}

TEST_P(EachFormat, AnArchiveCutShortGivesWhatCameBeforeTheCut) {
    const QByteArray text = SampleLog(600'000);
    const QByteArray archive = Compressed(GetParam(), text);
    ArchiveReader reader(GetParam(), FromMemory(archive.left(archive.size() * 2 / 3)));
    const QByteArray got = ReadAll(reader);
    EXPECT_EQ(reader.End(), ArchiveEnd::Truncated);
    EXPECT_LT(got.size(), text.size());
    EXPECT_TRUE(text.startsWith(got));
    // bzip2 hands out whole blocks of 900 kB only, so a cut in its one block gives nothing.
    if (GetParam() != ArchiveFormat::Bzip2) {
        EXPECT_GT(got.size(), 0);
    }
}

TEST_P(EachFormat, DamagedBytesOrOtherDataAfterTheEndAreCorrupt) {
    const QByteArray text = SampleLog(200'000);
    QByteArray damaged = Compressed(GetParam(), text);
    // XOR with 0x5A changes each of the 64 bytes from the middle, since x ^ 0x5A never equals x.
    for (qsizetype k = damaged.size() / 2; k < damaged.size() / 2 + 64; ++k) damaged[k] = char(damaged[k] ^ 0x5A);
    ArchiveReader broken(GetParam(), FromMemory(damaged));
    const QByteArray got = ReadAll(broken);
    EXPECT_EQ(broken.End(), ArchiveEnd::Corrupt);
    // Whatever came out before the damage was seen may be at most the whole text; the check allows
    // no extra bytes.
    EXPECT_LT(got.size(), text.size() + 1);

    ArchiveReader followed(GetParam(), FromMemory(Compressed(GetParam(), text) + "plain text after it\n"));
    EXPECT_EQ(ReadAll(followed), text);
    EXPECT_EQ(followed.End(), ArchiveEnd::Corrupt);
}

TEST_P(EachFormat, AFailedReadEndsTheStreamWithItsError) {
    const QByteArray archive = Compressed(GetParam(), SampleLog(100'000));
    // The first call gives 64 bytes of the archive; every later call fails with -1 and errno EIO.
    bool first = true;
    ArchiveReader reader(GetParam(), [&](char* into, qint64 count) -> qint64 {
        if (!first) {
            errno = EIO;
            return -1;
        }
        first = false;
        const qint64 n = std::min<qint64>(count, 64);
        std::memcpy(into, archive.constData(), size_t(n));
        return n;
    });
    ReadAll(reader);
    EXPECT_EQ(reader.End(), ArchiveEnd::ReadFailed);
    EXPECT_EQ(reader.ErrorNumber(), EIO);
}

TEST(ArchiveFormatOf, TellsFormatsByTheirBytesNotByLookalikeText) {
    struct Case {
        QByteArray head;
        ArchiveFormat format;
    };
    const Case cases[] = {
        {QByteArray::fromHex("1f8b0800000000000003"), ArchiveFormat::Gzip},
        {QByteArray::fromHex("fd377a585a000004e6d6"), ArchiveFormat::Xz},
        {QByteArray::fromHex("28b52ffd2458"), ArchiveFormat::Zstd},
        {QByteArray("BZh91AY&SY"), ArchiveFormat::Bzip2},
        {QByteArray::fromHex("425a6839177245385090"), ArchiveFormat::Bzip2},  // an empty stream
        {QByteArray("BZh9 is a log line\n"), ArchiveFormat::None},
        {QByteArray("BZh91AY"), ArchiveFormat::None},  // too short to tell
        {QByteArray::fromHex("1f8b"), ArchiveFormat::None},
        {QByteArray("Dec 17 09:00:00 host kernel\n"), ArchiveFormat::None},
        {QByteArray(), ArchiveFormat::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ArchiveFormatOf(c.head.constData(), c.head.size()), c.format) << c.head.toHex().constData();
    }
}

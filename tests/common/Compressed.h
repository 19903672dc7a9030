/*
 * Builds compressed test inputs in memory, calling zlib, liblzma, libbzip2 and libzstd directly
 * and checking each call with gtest expectations, so a failed encode fails the test instead of
 * aborting it. kEveryArchiveFormat lists the formats to loop over, and SampleLog makes varied
 * input to feed them.
 */
#pragma once

// Archives made in the test by the compression libraries themselves, so no fixture file is kept.

#include "ArchiveReader.h"

#include <QByteArray>

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <gtest/gtest.h>

// text compressed as format's tools write it (zstd with its checksum, as the zstd tool does).
inline QByteArray Compressed(ArchiveFormat format, const QByteArray& text) {
    QByteArray out;
    switch (format) {
    case ArchiveFormat::Gzip: {
        z_stream stream{};
        // Window bits of 16 + MAX_WBITS make zlib write a gzip header and trailer instead of a raw
        // zlib stream; level 6, memory level 8.
        EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
        // deflateBound is the worst case for this stream, and the 32 bytes are extra room, so a
        // single Z_FINISH call can finish the stream.
        out.resize(qsizetype(deflateBound(&stream, uLong(text.size())) + 32));
        // z_stream takes a non-const input pointer; deflate only reads through it.
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.constData()));
        stream.avail_in = uInt(text.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = uInt(out.size());
        // Z_STREAM_END means the whole stream fit in one call; any other result means the output
        // ran short or the encode failed.
        EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
        out.resize(qsizetype(stream.total_out));
        deflateEnd(&stream);
        break;
    }
    case ArchiveFormat::Xz: {
        // The single-call encoder needs the whole worst case up front, since it has no way to
        // resume.
        out.resize(qsizetype(lzma_stream_buffer_bound(size_t(text.size()))));
        size_t written = 0;
        EXPECT_EQ(lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr,
                                          reinterpret_cast<const uint8_t*>(text.constData()), size_t(text.size()),
                                          reinterpret_cast<uint8_t*>(out.data()), &written, size_t(out.size())),
                  LZMA_OK);
        out.resize(qsizetype(written));
        break;
    }
    case ArchiveFormat::Bzip2: {
        // Room bzip2 is known to fit: the input plus 1% plus 600, e.g. 10 000 bytes gives 10 700.
        // size goes in as the capacity and comes back as the bytes written.
        unsigned size = unsigned(text.size() + text.size() / 100 + 600);
        out.resize(qsizetype(size));
        EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(text.constData()),
                                           unsigned(text.size()), 9, 0, 0),
                  BZ_OK);
        out.resize(qsizetype(size));
        break;
    }
    case ArchiveFormat::Zstd: {
        ZSTD_CCtx* context = ZSTD_createCCtx();
        // Set on the context before ZSTD_compress2, which takes its parameters from the context.
        ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
        out.resize(qsizetype(ZSTD_compressBound(size_t(text.size()))));
        const size_t written =
            ZSTD_compress2(context, out.data(), size_t(out.size()), text.constData(), size_t(text.size()));
        EXPECT_FALSE(ZSTD_isError(written));
        out.resize(qsizetype(written));
        ZSTD_freeCCtx(context);
        break;
    }
    case ArchiveFormat::None: out = text; break;
    }
    return out;
}

// Every format except None.
inline constexpr ArchiveFormat kEveryArchiveFormat[] = {ArchiveFormat::Gzip, ArchiveFormat::Xz, ArchiveFormat::Bzip2,
                                                        ArchiveFormat::Zstd};

// A log of about size bytes whose lines differ (so it does not compress to nothing), some of them
// Japanese.
inline QByteArray SampleLog(qsizetype size) {
    QByteArray text;
    // Whole lines are appended until size is reached, so the text can pass size by up to one line.
    for (int line = 0; text.size() < size; ++line) {
        text += "Dec 17 09:";
        text += QByteArray::number(line % 60).rightJustified(2, '0');
        text += " host kernel: [" + QByteArray::number(qint64(line) * 7919 % 100003) + "] ";
        text += line % 5 == 0 ? QByteArray("ディスクの空きが少なくなっています") : QByteArray("eth0: link up");
        text += '\n';
    }
    return text;
}

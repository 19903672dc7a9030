// Decodes any bytes as an archive of each format (the first byte picks it), read in two different
// rhythms of input and output pieces, and checks that the reader never hands out more than it was
// asked for, that its text and its end do not depend on the rhythm, and that a stream that ended
// stays ended. Damaged, cut and crafted archives are what it meets; the text it makes is capped,
// as the unpacker caps it.

#include "FuzzCheck.h"

#include "ArchiveReader.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace {

// More text than this from a few kilobytes of input is a bomb: the rest is not looked at.
constexpr qint64 kTextCap = qint64(8) << 20;

struct Decoded {
    QByteArray text;
    ArchiveEnd end = ArchiveEnd::Complete;
    qint64 consumed = 0;
};

Decoded Decode(ArchiveFormat format, const QByteArray& archive, qint64 inStep, qint64 outStep) {
    qint64 offset = 0;
    ArchiveReader reader(format, [&](char* into, qint64 count) -> qint64 {
        const qint64 n = std::min({count, inStep, qint64(archive.size()) - offset});
        std::memcpy(into, archive.constData() + offset, size_t(n));
        offset += n;
        return n;
    });
    Decoded decoded;
    QByteArray chunk(outStep, '\0');
    while (decoded.text.size() < kTextCap) {
        const qint64 got = reader.Read(chunk.data(), outStep);
        Require(got >= 0 && got <= outStep, "a read hands out at most what was asked for");
        if (got == 0) {
            Require(reader.Read(chunk.data(), outStep) == 0, "an ended stream stays ended");
            decoded.end = reader.End();
            break;
        }
        decoded.text.append(chunk.constData(), got);
    }
    decoded.text.truncate(kTextCap);
    decoded.consumed = reader.Consumed();
    Require(decoded.consumed <= archive.size(), "no more is consumed than the input holds");
    return decoded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    constexpr ArchiveFormat kFormats[] = {ArchiveFormat::Gzip, ArchiveFormat::Xz, ArchiveFormat::Bzip2,
                                          ArchiveFormat::Zstd};
    const ArchiveFormat format = kFormats[data[0] % 4];
    const qint64 step = 1 + data[1] % 97;
    const QByteArray archive = InputBytes(data + 2, size - 2);
    // The bytes may also tell a format of their own; that must not read past them.
    (void)ArchiveFormatOf(archive.constData(), archive.size());

    const Decoded whole = Decode(format, archive, qint64(1) << 20, qint64(1) << 20);
    const Decoded pieces = Decode(format, archive, step, step * 3 + 1);
    const bool capped = whole.text.size() >= kTextCap || pieces.text.size() >= kTextCap;
    if (!capped) {
        Require(whole.end == pieces.end, "the end does not depend on the pieces it is read in");
        if (whole.end == ArchiveEnd::Complete) {
            Require(whole.text == pieces.text, "the text does not depend on the pieces it is read in");
        } else {
            // Before a fault a decoder hands out as much as its buffers held, which depends on
            // their rhythm; what it hands out is the same text all the same.
            const QByteArray& shorter = whole.text.size() < pieces.text.size() ? whole.text : pieces.text;
            const QByteArray& longer = whole.text.size() < pieces.text.size() ? pieces.text : whole.text;
            Require(longer.startsWith(shorter), "a damaged archive's texts agree as far as both go");
        }
    }
    return 0;
}

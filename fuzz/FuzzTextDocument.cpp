// Builds a document from any bytes, checks its line index against the bytes and against itself,
// and checks that a document grown piece by piece, the way a watched file that is written to
// grows, ends up the same as one built from all the bytes at once.

#include "FuzzCheck.h"

#include "DocumentBuilder.h"
#include "DocumentReader.h"
#include "EncodingDetection.h"
#include "Errors.h"
#include "LineScanner.h"
#include "ReferenceDecoder.h"
#include "TextDocument.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Far above any input the fuzzer is given, and small enough that the reservation is cheap.
constexpr qint64 Limit = qint64(1) << 21;

// Line ends among the units: a CR LF pair is one.
template <typename Unit>
qint64 CountLineEnds(const std::vector<Unit>& units) {
    qint64 ends = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (units[i] == Unit('\r')) {
            ++ends;
            if (i + 1 < units.size() && units[i + 1] == Unit('\n')) ++i;
        } else if (units[i] == Unit('\n')) {
            ++ends;
        }
    }
    return ends;
}

// The file's line ends, counted on its raw bytes, or on its raw 16-bit units for UTF-16: no
// multi-byte character of UTF-8 or CP932 holds a CR or an LF byte.
qint64 RawLineEnds(const std::uint8_t* data, std::size_t size, DocumentEncoding encoding) {
    // UTF-16 is also told without a byte order mark, and then its text starts at the first byte.
    const std::size_t bom = std::size_t(BomLengthIn(encoding, reinterpret_cast<const char*>(data), qint64(size)));
    if (encoding == DocumentEncoding::Utf16LE || encoding == DocumentEncoding::Utf16BE) {
        std::vector<char16_t> units;
        for (std::size_t i = bom; i + 1 < size; i += 2) {
            units.push_back(encoding == DocumentEncoding::Utf16BE ? char16_t(data[i] << 8 | data[i + 1])
                                                                  : char16_t(data[i + 1] << 8 | data[i]));
        }
        return CountLineEnds(units);
    }
    return CountLineEnds(std::vector<std::uint8_t>(data + std::min(bom, size), data + size));
}

void CheckIndex(const TextDocument& d, const std::uint8_t* data, std::size_t size) {
    const qint64 lines = d.LineCount();
    Require(lines >= 1, "a document has a line");
    Require(d.ByteSize() == qint64(size), "the document holds every byte");
    Require(d.LineByteStart(0) == BomLengthIn(d.Encoding(), reinterpret_cast<const char*>(data), qint64(size)),
            "the first line starts after the BOM");
    Require(d.LineCharStart(0) == 0, "the first line starts the text");
    const qint64 ends = RawLineEnds(data, size, d.Encoding());
    if (lines != ends + 1) {
        FuzzFailure("one line more than the file has line ends",
                    QStringLiteral("%1: %2 lines, %3 line ends").arg(EncodingName(d.Encoding())).arg(lines).arg(ends));
    }

    QString joined;
    for (qint64 line = 0; line < lines; ++line) {
        const QString text = d.LineText(line);
        if (text.size() != d.LineUnits(line)) {
            FuzzFailure("a line's text has as many units as the index counts",
                        QStringLiteral("line %1: %2 units decoded, %3 indexed")
                            .arg(line)
                            .arg(text.size())
                            .arg(d.LineUnits(line)));
        }
        Require(!text.contains(u'\r') && !text.contains(u'\n'), "no line break inside a line's text");
        Require(!text.contains(QChar(u'\0')), "NUL is shown, never kept");
        Require(d.LineByteStart(line) <= d.LineByteEnd(line), "a line's bytes are a range");
        Require(d.IsLastLine(line) == (line == lines - 1), "only the last line is the last");
        if (line + 1 < lines) {
            Require(d.LineByteEnd(line) < d.LineByteStart(line + 1), "a line break lies between two lines");
            Require(d.LineCharStart(line + 1) == d.LineCharStart(line) + d.LineUnits(line) + 2,
                    "a line break counts two characters");
        } else {
            Require(d.LineByteEnd(line) == d.ByteSize(), "the last line runs to the end");
        }
        Require(d.LineOfOffset(d.LineCharStart(line)) == line, "a line's start offset lies in it");
        Require(d.LineOfOffset(d.LineCharStart(line) + d.LineUnits(line)) == line, "a line's end offset lies in it");
        Require(d.MaxLineUnits() >= d.LineUnits(line), "the longest line is at least every line");
        if (line > 0) joined += u'\n';
        joined += text;
    }
    const qint64 length = d.LineCharStart(lines - 1) + d.LineUnits(lines - 1);
    Require(d.TextLength() == length, "the text length ends with the last line");
    Require(d.TextLineCount() == (d.LineUnits(lines - 1) == 0 ? lines - 1 : lines),
            "text lines leave out an empty last line");
    Require(d.Text(0, length) == joined, "the text is the lines joined");
    Require(d.Text(0, length, u"\r\n").size() == length, "the text with CR LF breaks is as long as counted");

    for (const LongLine& l : d.LongLines()) {
        Require(l.line >= 0 && l.line < lines - 1 && d.LineUnits(l.line) > TextPieceUnits,
                "a long line is long and closed");
    }
}

// Text between offsets the input picks is the matching part of the whole text.
void CheckRanges(const TextDocument& d, const std::uint8_t* data, std::size_t size) {
    const qint64 length = d.TextLength();
    const QString whole = d.Text(0, length, u"\r\n");
    for (std::size_t i = 0; i + 3 < size && i < 24; i += 4) {
        const qint64 a = qint64(data[i] << 8 | data[i + 1]) % (length + 3) - 1;
        const qint64 b = qint64(data[i + 2] << 8 | data[i + 3]) % (length + 3) - 1;
        const qint64 from = d.NormalizeOffset(a);
        const qint64 to = d.NormalizeOffset(b);
        Require(from >= 0 && from <= length && to >= 0 && to <= length, "a normalized offset lies in the text");
        Require(d.NormalizeOffset(from) == from, "normalizing is idempotent");
        const qint64 line = d.LineOfOffset(from);
        Require(from <= d.LineCharStart(line) + d.LineUnits(line), "a normalized offset is never inside a line break");
        const QString part = d.Text(a, b, u"\r\n");
        const QString expected = to > from ? whole.mid(from, to - from) : QString();
        if (part != expected) {
            FuzzFailure("text between offsets is that part of the text",
                        QStringLiteral("Text(%1, %2) of %3").arg(a).arg(b).arg(length));
        }
    }
}

// Two documents show the same: encoding, bytes, every line, the long lines.
void CheckSame(const TextDocument& a, const TextDocument& b, const char* how) {
    const auto require = [how](bool holds, const char* what) {
        if (!holds) FuzzFailure(how, QString::fromLatin1(what));
    };
    require(a.Encoding() == b.Encoding(), "encoding");
    require(a.ByteSize() == b.ByteSize(), "byte size");
    require(a.LineCount() == b.LineCount(), "line count");
    require(a.TextLength() == b.TextLength(), "text length");
    require(a.TextLineCount() == b.TextLineCount(), "text line count");
    require(a.MaxLineUnits() >= b.MaxLineUnits(), "longest line");
    for (qint64 line = 0; line < std::min(a.LineCount(), b.LineCount()); ++line) {
        require(a.LineByteStart(line) == b.LineByteStart(line) && a.LineByteEnd(line) == b.LineByteEnd(line),
                "line bytes");
        require(a.LineCharStart(line) == b.LineCharStart(line) && a.LineUnits(line) == b.LineUnits(line),
                "line characters");
    }
    require(a.LongLines().size() == b.LongLines().size(), "long line count");
    for (std::size_t i = 0; i < std::min(a.LongLines().size(), b.LongLines().size()); ++i) {
        const LongLine& x = a.LongLines()[i];
        const LongLine& y = b.LongLines()[i];
        require(x.line == y.line && x.extraBefore == y.extraBefore && x.extra == y.extra, "long lines");
    }
    require(a.Text(0, a.TextLength()) == b.Text(0, b.TextLength()), "text");
}

// Cut points into the input, ascending, ending with its size.
std::vector<std::size_t> CutPoints(const std::uint8_t* data, std::size_t size, int scheme) {
    std::vector<std::size_t> cuts;
    if (scheme == 0 && size > 0) {
        const std::size_t first = (std::size_t(data[size - 1]) * 131 + data[size / 2]) % (size + 1);
        cuts = {first, first + (size - first) / 2};
    } else if (scheme == 1) {
        cuts = {std::min<std::size_t>(3, size), size / 2};
    } else if (scheme == 2 && size <= 96) {
        for (std::size_t i = 1; i < size; ++i) cuts.push_back(i);
    }
    cuts.push_back(size);
    return cuts;
}

// A new document fed in pieces must equal the one fed all at once.
void CheckPiecewiseBuild(const TextDocument& whole, const std::uint8_t* data, const std::vector<std::size_t>& cuts) {
    const auto source = std::make_shared<MemorySource>(
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(cuts.empty() ? 0 : cuts.back())));
    DocumentBuilder builder(Limit, source);
    std::size_t done = 0;
    for (std::size_t cut : cuts) {
        if (cut <= done) continue;
        DocumentBuilder::Status fed = builder.FeedFrom(*source, qint64(done), qint64(cut));
        if (fed == DocumentBuilder::Status::NotUtf8) {
            // Not UTF-8 after all: everything again, in the encoding detected, as a load does.
            builder.Restart(builder.DetectedEncoding());
            fed = builder.FeedFrom(*source, 0, qint64(cut));
        }
        Require(fed == DocumentBuilder::Status::Ok, "a new document takes every piece");
        done = cut;
    }
    DocumentBuilder::Status status = DocumentBuilder::Status::TooLarge;
    const std::shared_ptr<TextDocument> built = builder.Finish(&status);
    Require(status == DocumentBuilder::Status::Ok && built != nullptr, "a new document fed in pieces finishes");
    // The first piece alone may be detected otherwise than all the bytes (UTF-16 without a BOM,
    // ISO-2022-JP, a detector's guess); the index must still be the one of that encoding.
    const auto same = built->Encoding() == whole.Encoding()
                          ? nullptr
                          : TextDocument::FromBytes(QByteArrayView(data, qsizetype(done)), Limit, built->Encoding());
    CheckSame(*built, same ? *same : whole, "a document fed in pieces equals one fed at once");
}

// A document of the first piece, grown by each further piece and committed, must equal the one
// built from all the bytes; until a growth is committed its readers see the document unchanged.
void CheckGrowth(const TextDocument& whole, const std::uint8_t* data, const std::vector<std::size_t>& cuts) {
    // Only a document past its BOM can be continued.
    std::size_t done = cuts.front();
    for (std::size_t cut : cuts) {
        done = cut;
        if (cut >= 3) break;
    }
    std::shared_ptr<TextDocument> document = TextDocument::FromBytes(QByteArrayView(data, qsizetype(done)), Limit);
    for (std::size_t cut : cuts) {
        if (cut <= done) continue;
        if (!DocumentBuilder::CanContinue(*document)) return;
        const qint64 length = document->TextLength();
        const qint64 lines = document->LineCount();
        const qint64 size = document->ByteSize();
        const quint64 revision = document->Revision();
        DocumentGrowth growth;
        const DocumentBuilder::Status status = DocumentBuilder::GrowFrom(
            document, std::make_shared<MemorySource>(QByteArray(reinterpret_cast<const char*>(data), qsizetype(cut))),
            qint64(cut), &growth);
        if (status == DocumentBuilder::Status::NotUtf8) {
            Require(document->Encoding() == DocumentEncoding::Utf8 && whole.Encoding() != DocumentEncoding::Utf8,
                    "only UTF-8 turned invalid asks for a new document");
            return;
        }
        Require(status == DocumentBuilder::Status::Ok, "growth within the limit is taken");
        Require(document->TextLength() == length && document->LineCount() == lines && document->ByteSize() == size,
                "readers see the old end until the growth is committed");
        document->CommitGrowth(growth);
        Require(document->Revision() == revision + 1, "each commit is a new revision");
        done = cut;
    }
    const auto same = document->Encoding() == whole.Encoding()
                          ? nullptr
                          : TextDocument::FromBytes(QByteArrayView(data, qsizetype(done)), Limit, document->Encoding());
    CheckSame(*document, same ? *same : whole, "a grown document equals one built at once");
}

// The stored line hashes and the block fingerprints of two documents are the same.
void CheckSameHashes(const TextDocument& a, const TextDocument& b, const char* how) {
    const auto require = [how](bool holds, const char* what) {
        if (!holds) FuzzFailure(how, QString::fromLatin1(what));
    };
    require(a.HashedLines() == b.HashedLines(), "hashed lines");
    const auto x = a.StoredLineHashes();
    const auto y = b.StoredLineHashes();
    require(std::equal(x.begin(), x.end(), y.begin(), y.end()), "line hashes");
    for (qint64 block = 0; block <= a.ByteSize() / kFingerprintBlock + 1; ++block)
        require(a.BlockFingerprint(block) == b.BlockFingerprint(block), "fingerprints");
}

// A document fed as a large load feeds it, in chunks scanned on their own (some given up on, for
// their breaks, some left to the usual scan), must equal the one fed at once, hashes included, in
// every encoding and wherever the chunks' edges fall (inside a character, between CR and LF);
// so must one read through the threads of a load, in ranges as small.
void CheckChunkScans(const TextDocument& whole, const std::uint8_t* data, std::size_t size) {
    const DocumentEncoding encoding = whole.Encoding();
    const bool utf8 = encoding == DocumentEncoding::Utf8 || encoding == DocumentEncoding::Utf8Bom;
    if (size < 128) return;
    const QByteArray bytes = InputBytes(data, size);
    DocumentBuilder builder(Limit, std::make_shared<MemorySource>(bytes));
    // Asked for UTF-8, a builder reads it as UTF-8 that may hold invalid bytes.
    if (encoding != DocumentEncoding::Utf8)
        builder.Restart(encoding == DocumentEncoding::Utf8Bom ? DocumentEncoding::Utf8 : encoding);
    ChunkScan scan;
    const std::size_t chunk = utf8 ? 64 * (1 + data[0] % 2) : 1 + data[0] % 97;
    const qint64 maxBreaks = 8 + data[size / 2] % 64;
    for (std::size_t at = 0, n = 0; at < size; at += chunk, ++n) {
        const std::size_t count = std::min(chunk, size - at);
        std::vector<char> buffer(std::size_t(DocumentBuilder::kHeadRoom) + count);
        char* piece = buffer.data() + DocumentBuilder::kHeadRoom;
        std::memcpy(piece, data + at, count);
        bool scanned = false;
        if (at >= 16 && builder.ChunkEncoding() && (n + data[size - 1]) % 3 != 0) {
            char before[16];
            std::memcpy(before, data + at - 16, 16);
            scanned = ScanChunk(*builder.ChunkEncoding(), piece, qint64(count), qint64(at), before, maxBreaks, scan);
        }
        Require(builder.Feed(piece, qint64(count), scanned ? &scan : nullptr) == DocumentBuilder::Status::Ok,
                "bytes fed in scanned chunks are taken");
    }
    DocumentBuilder::Status status = DocumentBuilder::Status::TooLarge;
    const std::shared_ptr<TextDocument> built = builder.Finish(&status);
    Require(status == DocumentBuilder::Status::Ok && built != nullptr, "a document fed in scanned chunks finishes");
    // Its first chunk alone may be detected otherwise (UTF-16 without a BOM, ISO-2022-JP).
    if (built->Encoding() == whole.Encoding()) {
        CheckSame(*built, whole, "a document fed in scanned chunks equals one fed at once");
        CheckSameHashes(*built, whole, "a document fed in scanned chunks hashes as one fed at once");
    }
    if (data[1] % 4 != 0) return;
    DocumentReadOptions options;
    options.limit = Limit;
    options.split.parallelFrom = 0;
    options.split.rangeBytes = 64 * (1 + data[2] % 3);
    options.split.threads = 1 + data[3] % 3;
    const DocumentRead read =
        ReadDocumentSource("fuzz", std::make_shared<MemorySource>(bytes), qint64(size), nullptr, options);
    Require(read.kind == LoadKind::Replaced && read.document != nullptr, "a read in ranges makes a document");
    // The same ranges fed in turn on one thread, the encoding decided the same way.
    DocumentBuilder serial(Limit, std::make_shared<MemorySource>(bytes));
    for (int attempt = 0; attempt < 2; ++attempt) {
        status = DocumentBuilder::Status::Ok;
        const std::size_t range = std::size_t(options.split.rangeBytes);
        for (std::size_t at = 0; at < size && status == DocumentBuilder::Status::Ok; at += range) {
            const std::size_t count = std::min(range, size - at);
            std::vector<char> buffer(std::size_t(DocumentBuilder::kHeadRoom) + count);
            std::memcpy(buffer.data() + DocumentBuilder::kHeadRoom, data + at, count);
            status = serial.Feed(buffer.data() + DocumentBuilder::kHeadRoom, qint64(count));
        }
        if (status != DocumentBuilder::Status::NotUtf8) break;
        serial.Restart(serial.DetectedEncoding());
    }
    Require(status == DocumentBuilder::Status::Ok, "ranges fed in turn are taken");
    const std::shared_ptr<TextDocument> same = serial.Finish(&status);
    CheckSame(*read.document, *same, "a document read in ranges equals one fed in turn");
    CheckSameHashes(*read.document, *same, "a document read in ranges hashes as one fed in turn");
}

// thorough adds the range checks, every way of cutting the bytes and the limit checks.
void CheckDocument(const std::uint8_t* data, std::size_t size, bool thorough) {
    const QByteArray bytes = InputBytes(data, size);
    const std::shared_ptr<TextDocument> whole = TextDocument::FromBytes(bytes, Limit);
    {
        CheckIndex(*whole, data, size);
        if (thorough) CheckRanges(*whole, data, size);

        // Valid UTF-8 has one reading; the view's two decoders must agree on it.
        // ISO-2022-JP and UTF-16 without a BOM are told from the first bytes, before UTF-8.
        if (DetectEncoding(bytes) == TextEncoding::Utf8 && !DetectFromStart(bytes.constData(), bytes.size())) {
            Require(whole->Encoding() == DocumentEncoding::Utf8, "valid UTF-8 is read as UTF-8");
            Require(whole->Text(0, whole->TextLength()) == DecodeFileText(bytes),
                    "UTF-8 text as the file decoder reads it");
        }
        if (whole->Encoding() == DocumentEncoding::Cp932 || whole->Encoding() == DocumentEncoding::EucJp)
            Require(DetectEncoding(bytes) == TextEncoding::Cp932, "CP932 or EUC-JP only for bytes that are not UTF-8");
        // After a BOM, or found to be UTF-8 with stray bytes.
        if (whole->Encoding() == DocumentEncoding::Utf8Bom) {
            Require(whole->Text(0, whole->TextLength()) == DecodeFileTextAsUtf8(bytes),
                    "UTF-8 with invalid bytes as the file decoder reads it");
        }
    }

    for (int scheme = 0; scheme < (thorough ? 3 : 1); ++scheme) {
        const std::vector<std::size_t> cuts = CutPoints(data, size, scheme);
        if (thorough) CheckPiecewiseBuild(*whole, data, cuts);
        CheckGrowth(*whole, data, cuts);
    }
    CheckChunkScans(*whole, data, size);

    // The limit is the index's: a budget too small for one block of lines is refused once the
    // text has more lines than the plain tail holds, and a budget of a few bytes a line is taken.
    if (thorough && size > 0) {
        if (whole->LineCount() > kLinesPerBlock + 1) {
            bool refused = false;
            try {
                (void)TextDocument::FromBytes(bytes, 16);
            } catch (const KelmoraError&) {
                refused = true;
            }
            Require(refused, "a document whose index passes its budget is refused");
        }
        try {
            (void)TextDocument::FromBytes(bytes, qint64(size) * 24 + 4096);
        } catch (const KelmoraError&) {
            FuzzFailure("a document whose index fits its budget is taken");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckDocument(data, size, true);
    // A short input said over and over, then a line break and the input once more, so that a
    // line longer than a view piece, which the fuzzer would seldom grow by itself, is met whenever
    // the input holds no break (long enough in UTF-16 too). For one input in four, those whose size
    // is a multiple of four: the long document costs several times the short one.
    if (size > 0 && size <= 512 && size % 4 == 0) {
        const QByteArray input = InputBytes(data, size);
        QByteArray lineBreak("\n", 1);
        if (input.startsWith("\xFF\xFE")) lineBreak = QByteArray("\n\0", 2);
        if (input.startsWith("\xFE\xFF")) lineBreak = QByteArray("\0\n", 2);
        const QByteArray repeated = input.repeated(qsizetype(TextPieceUnits * 9 / 4 / size + 1)) + lineBreak + input;
        CheckDocument(reinterpret_cast<const std::uint8_t*>(repeated.constData()), std::size_t(repeated.size()), false);
    }
    return 0;
}

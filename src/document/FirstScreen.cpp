#include "FirstScreen.h"

#include "ArchiveReader.h"
#include "DocumentBuilder.h"
#include "EncodingDetection.h"
#include "Errors.h"
#include "Messages.h"
#include "OwnedDescriptor.h"
#include "PathCodec.h"
#include "TextGrammar.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace {

// A file's bytes from base on, read as if they were a file of their own: a first screen's
// offsets count from its first byte, as a whole document's count from the file's.
class OffsetSource final : public ByteSource {
public:
    OffsetSource(std::shared_ptr<const ByteSource> file, qint64 base) : file_(std::move(file)), base_(base) {}
    qint64 ReadAt(qint64 offset, char* into, qint64 count) const override {
        return file_->ReadAt(base_ + offset, into, count);
    }

private:
    std::shared_ptr<const ByteSource> file_;
    qint64 base_;
};

QByteArray ReadRange(const ByteSource& file, qint64 from, qint64 to) {
    QByteArray bytes(std::max<qint64>(0, to - from), Qt::Uninitialized);
    if (bytes.isEmpty()) return bytes;
    const qint64 got = file.ReadAt(from, bytes.data(), bytes.size());
    if (got < 0) throw std::system_error(errno, std::generic_category());
    bytes.resize(got);
    return bytes;
}

bool IsWide(DocumentEncoding encoding) {
    return encoding == DocumentEncoding::Utf16LE || encoding == DocumentEncoding::Utf16BE;
}

// The code unit at q of bytes in a UTF-16 encoding, or the byte at q otherwise.
unsigned UnitAt(const QByteArray& bytes, qint64 q, DocumentEncoding encoding) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    if (encoding == DocumentEncoding::Utf16LE) return unsigned(b[q]) | unsigned(b[q + 1]) << 8;
    if (encoding == DocumentEncoding::Utf16BE) return unsigned(b[q]) << 8 | unsigned(b[q + 1]);
    return b[q];
}

// Where the line after the last break that begins in [from, to) of the file starts, or -1 when
// none does; bytes [from, to + width) are at hand in bytes (from its start), fewer at the end.
qint64 LastLineStart(const QByteArray& bytes, qint64 from, qint64 to, DocumentEncoding encoding) {
    const qint64 width = IsWide(encoding) ? 2 : 1;
    const qint64 held = bytes.size();
    for (qint64 q = to - width; q >= from; q -= width) {
        const qint64 at = q - from;
        if (at + width > held) continue;
        const unsigned unit = UnitAt(bytes, at, encoding);
        if (unit != '\n' && unit != '\r') continue;
        qint64 start = q + width;
        // A CR whose LF follows: the line starts after both.
        if (unit == '\r' && at + 2 * width <= held && UnitAt(bytes, at + width, encoding) == '\n') start += width;
        return start;
    }
    return -1;
}

// A character boundary at or just after at, in a line whose start is not known: UTF-8 steps over
// continuation bytes, UTF-16 over a trailing surrogate; the legacy encodings take at as it is
// (their first character may read wrongly, and only in a line longer than the search).
qint64 BoundaryFrom(const ByteSource& file, qint64 at, DocumentEncoding encoding) {
    const QByteArray next = ReadRange(file, at, at + 4);
    if (encoding == DocumentEncoding::Utf8 || encoding == DocumentEncoding::Utf8Bom) {
        qint64 k = 0;
        while (k < next.size() && k < 3 && (static_cast<unsigned char>(next[k]) & 0xC0) == 0x80) ++k;
        return at + k;
    }
    if (IsWide(encoding) && next.size() >= 2) {
        const unsigned unit = UnitAt(next, 0, encoding);
        if (unit >= 0xDC00 && unit <= 0xDFFF) return at + 2;
    }
    return at;
}

}  // namespace

DocumentEncoding FirstScreenEncoding(const ByteSource& file, qint64 size, qint64 from, qint64 to,
                                     const std::optional<DocumentEncoding>& chosen) {
    if (chosen) return *chosen;
    const QByteArray head = ReadRange(file, 0, std::min(size, kDetectionSample));
    if (const std::optional<DocumentEncoding> told = DetectFromStart(head.constData(), head.size())) return *told;
    // The screen's own bytes, past what the head holds.
    from = std::max<qint64>(from, head.size());
    const QByteArray screen = ReadRange(file, from, std::max(from, to));
    const Utf8Evidence first = CountUtf8Evidence(head.constData(), head.size());
    const Utf8Evidence own = CountUtf8Evidence(screen.constData(), screen.size());
    if (first.invalid == 0 && own.invalid == 0) return DocumentEncoding::Utf8;
    // As the full load tells stray bytes in UTF-8 from a legacy text: the start and the bytes
    // around the first invalid sequence, together; then the legacy encoding from where UTF-8
    // failed, at its first byte above ASCII (a run of ASCII before them would only dilute what
    // they say).
    const bool inHead = first.invalid > 0;
    const QByteArray& failed = inHead ? head : screen;
    qint64 around = 0;
    Utf8Evidence evidence = first;
    if (!inHead) {
        qint64 invalid = 0;
        uint8_t state = TextGrammar::kAccept;
        const auto* bytes = reinterpret_cast<const unsigned char*>(screen.constData());
        for (qint64 k = 0, start = 0; k < screen.size(); ++k) {
            if (state == TextGrammar::kAccept) start = k;
            state = TextGrammar::Utf8Step(state, bytes[k]);
            if (state == TextGrammar::kReject) {
                invalid = start;
                break;
            }
        }
        around = std::max<qint64>(0, invalid - kDetectionSample / 2);
        const qint64 aroundTo = std::min<qint64>(screen.size(), around + kDetectionSample);
        const Utf8Evidence near = CountUtf8Evidence(screen.constData() + around, aroundTo - around);
        evidence = {first.valid + near.valid, first.invalid + near.invalid};
    }
    if (MostlyUtf8(evidence)) return DocumentEncoding::Utf8Bom;
    const auto* bytes = reinterpret_cast<const unsigned char*>(failed.constData());
    const qint64 high =
        std::find_if(bytes + around, bytes + failed.size(), [](unsigned char b) { return b >= 0x80; }) - bytes;
    const qint64 sampleStart = std::max(around, high - 64);
    const qint64 sampleSize = std::clamp<qint64>(failed.size() - sampleStart, 0, kDetectionSample);
    return DetectLegacyEncoding(failed.constData() + sampleStart, sampleSize);
}

FirstScreenRange FindFirstScreenRange(const ByteSource& file, qint64 size, DocumentEncoding encoding,
                                      FirstScreenEnd end, qint64 bytes) {
    const qint64 width = IsWide(encoding) ? 2 : 1;
    if (size <= bytes) return {0, size};
    if (end == FirstScreenEnd::Head) {
        qint64 to = bytes / width * width;
        // One unit more, for the LF of a CR LF at the cut.
        const QByteArray held = ReadRange(file, 0, to + width);
        const qint64 start = LastLineStart(held, 0, to, encoding);
        if (start > 0) to = start;
        return {0, to};
    }
    // Back from here to a line start: UTF-16 units begin at even offsets of the file (a byte order
    // mark is one unit too).
    qint64 at = (size - bytes) / width * width;
    constexpr qint64 kStep = qint64(64) << 10;
    for (qint64 searched = 0; at > 0 && searched < kFirstScreenLineSearch;) {
        const qint64 from =
            std::max<qint64>(0, at - std::min(kStep, kFirstScreenLineSearch - searched)) / width * width;
        const QByteArray held = ReadRange(file, from, at + 2 * width);
        const qint64 start = LastLineStart(held, from, at, encoding);
        if (start >= 0) return {start, size};
        searched += at - from;
        at = from;
    }
    if (at == 0) return {0, size};
    // A line longer than the search: its end is shown, from the middle.
    return {BoundaryFrom(file, (size - bytes) / width * width, encoding), size};
}

std::shared_ptr<TextDocument> ReadFirstScreen(std::shared_ptr<const ByteSource> file, qint64 size,
                                              const FirstScreenOptions& options) {
    // The encoding from the bytes near the screen, then the screen's bytes in that encoding.
    const qint64 sampleFrom = options.end == FirstScreenEnd::Head ? 0 : std::max<qint64>(0, size - options.bytes);
    const qint64 sampleTo = options.end == FirstScreenEnd::Head ? std::min(size, options.bytes) : size;
    const DocumentEncoding encoding = FirstScreenEncoding(*file, size, sampleFrom, sampleTo, options.encoding);
    const FirstScreenRange range = FindFirstScreenRange(*file, size, encoding, options.end, options.bytes);
    auto source = std::make_shared<OffsetSource>(std::move(file), range.from);
    DocumentBuilder builder(options.limit, source);
    builder.HideEscapes(options.hideEscapes);
    builder.Restart(encoding);
    DocumentBuilder::Status status = builder.FeedFrom(*source, 0, range.to - range.from);
    std::shared_ptr<TextDocument> screen;
    if (status == DocumentBuilder::Status::Ok) screen = builder.Finish(&status);
    if (status != DocumentBuilder::Status::Ok || !screen) throw KelmoraError(TooLargeErrorText());
    screen->SetFirstScreen(range.from);
    return screen;
}

namespace {

// The file at path opened as a load opens it: without blocking, no descriptor left to children,
// regular files only. Sets *size; a failed read otherwise.
std::optional<DocumentRead> OpenFile(const QString& path, std::shared_ptr<const ByteSource>* file, qint64* size) {
    OwnedDescriptor fd(::open(PathToBytes(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    DocumentRead failed;
    if (!fd.IsOpen() && errno == ENOENT) failed.kind = LoadKind::Missing;
    struct stat st {};
    if (!fd.IsOpen() || ::fstat(fd.Get(), &st) != 0) {
        failed.errorNumber = errno;
        failed.error = FileOpenErrorText(path, errno);
        return failed;
    }
    if (!S_ISREG(st.st_mode)) {
        failed.error = NotRegularFileText(path);
        return failed;
    }
    // A compressed log's bytes are not its text: no screen is made of them (the load unpacks it).
    char head[kArchiveMagicBytes];
    const ssize_t got = RetryOnInterrupt([&] { return ::pread(fd.Get(), head, sizeof head, 0); });
    if (got > 0 && ArchiveFormatOf(head, got) != ArchiveFormat::None) return failed;
    *size = st.st_size;
    *file = std::make_shared<FileSource>(std::move(fd));
    return std::nullopt;
}

}  // namespace

DocumentRead ReadFirstScreenFile(const QString& path, const FirstScreenOptions& options) {
    try {
        std::shared_ptr<const ByteSource> file;
        qint64 size = 0;
        if (std::optional<DocumentRead> failed = OpenFile(path, &file, &size)) return *failed;
        DocumentRead read;
        read.document = ReadFirstScreen(std::move(file), size, options);
        read.kind = LoadKind::Replaced;
        return read;
    } catch (...) {
        return ReadFailure(path, std::current_exception());
    }
}

DocumentRead GrowFirstScreenFile(const QString& path, const std::shared_ptr<TextDocument>& screen) {
    try {
        std::shared_ptr<const ByteSource> file;
        qint64 size = 0;
        if (std::optional<DocumentRead> failed = OpenFile(path, &file, &size)) return *failed;
        DocumentRead read;
        read.document = screen;
        const qint64 to = size - screen->FileByteBase();
        if (to <= screen->ByteSize() || !DocumentBuilder::CanContinue(*screen)) {
            read.kind = LoadKind::Unchanged;
            return read;
        }
        DocumentGrowth growth;
        auto source = std::make_shared<OffsetSource>(std::move(file), screen->FileByteBase());
        if (DocumentBuilder::GrowFrom(screen, std::move(source), to, &growth) != DocumentBuilder::Status::Ok) {
            read.document.reset();
            read.error = TooLargeErrorText();
            return read;
        }
        read.kind = LoadKind::Appended;
        read.growth = std::move(growth);
        return read;
    } catch (...) {
        return ReadFailure(path, std::current_exception());
    }
}

FilePlace PlaceInFile(const TextDocument& document, qint64 offset) {
    offset = document.NormalizeOffset(offset);
    const qint64 line = document.LineOfOffset(offset);
    return {document.FileByteBase() + document.LineByteStart(line), offset - document.LineCharStart(line)};
}

qint64 LineOfPlace(const TextDocument& document, const FilePlace& place) {
    const qint64 byte = place.lineByte - document.FileByteBase();
    if (byte <= 0) return 0;
    return std::clamp<qint64>(document.LineOfByte(std::min(byte, document.ByteSize())), 0, document.LineCount() - 1);
}

qint64 OffsetOfPlace(const TextDocument& document, const FilePlace& place) {
    const qint64 line = LineOfPlace(document, place);
    return document.LineCharStart(line) + std::clamp<qint64>(place.column, 0, document.LineUnits(line));
}

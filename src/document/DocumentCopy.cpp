#include "DocumentCopy.h"

#include "HugePages.h"
#include "TextCodec.h"
#include "Utf8Grammar.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

namespace {

// The file is read this many bytes at a time: a cancel or a progress report waits for one chunk.
constexpr qint64 kChunk = qint64(1) << 20;
// A character, or an ISO-2022-JP escape, takes no more bytes than this: a window is read this much
// past its end so that one straddling the end is whole.
constexpr qint64 kCharacterSlack = 8;
// A walk of a few units reads a window no larger than they can take.
constexpr qint64 kMostBytesPerUnit = 4;
constexpr qint64 kSmallestWalkWindow = qint64(4) << 10;
constexpr qint64 kEverything = std::numeric_limits<qint64>::max();
// A text this large is written into huge pages where the system has them: on a virtual machine a
// fault of a fresh 4 KiB page can cost 25 µs, ten seconds for a gigabyte and a half.
constexpr qint64 kHugePagesFrom = qint64(64) << 20;

const unsigned char* Bytes(const char* data) {
    return reinterpret_cast<const unsigned char*>(data);
}

// Eight bytes of ASCII without a NUL.
bool PlainAsciiWord(const unsigned char* p) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    const uint64_t high = 0x8080808080808080ULL;
    const bool hasZero = ((word - 0x0101010101010101ULL) & ~word & high) != 0;
    return (word & high) == 0 && !hasZero;
}

// Whether bytes are well-formed UTF-8 without a NUL: what the document's decoding shows as they
// are, so UTF-8 can take them over unchanged.
bool PlainUtf8(const char* data, qint64 size) {
    const unsigned char* p = Bytes(data);
    qint64 i = 0;
    while (i < size) {
        if (size - i >= 8 && PlainAsciiWord(p + i)) {
            i += 8;
            continue;
        }
        if (p[i] < 0x80) {
            if (p[i] == 0) return false;
            ++i;
            continue;
        }
        const int length = Utf8Grammar::Utf8SequenceLength(p + i, size - i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// Whether bytes are ASCII without a NUL.
bool PlainAscii(const char* data, qint64 size) {
    const unsigned char* p = Bytes(data);
    qint64 i = 0;
    for (; size - i >= 8; i += 8) {
        if (!PlainAsciiWord(p + i)) return false;
    }
    for (; i < size; ++i) {
        if (p[i] == 0 || p[i] >= 0x80) return false;
    }
    return true;
}

// Whether the converter shows every ASCII byte but the line breaks as that character. Asked of
// the converter, not assumed: a Shift_JIS table may well give 0x5C as the yen sign.
bool AsciiIsItself(DocumentEncoding encoding) {
    QByteArray ascii;
    for (int b = 1; b < 0x80; ++b) {
        if (b != '\n' && b != '\r') ascii.append(char(b));
    }
    return DecodeText(encoding, ascii.constData(), ascii.size(), false) == QString::fromLatin1(ascii);
}

// Whether bytes of encoding that hold no line break are shown as the same characters in UTF-8.
// ISO-2022-JP (a state) and UTF-16 (other bytes altogether) are always decoded.
bool PlainIn(DocumentEncoding encoding, const char* data, qint64 size) {
    switch (encoding) {
    case DocumentEncoding::Utf8:
    case DocumentEncoding::Utf8Bom: return PlainUtf8(data, size);
    case DocumentEncoding::Cp932: {
        static const bool itself = AsciiIsItself(DocumentEncoding::Cp932);
        return itself && PlainAscii(data, size);
    }
    case DocumentEncoding::EucJp: {
        static const bool itself = AsciiIsItself(DocumentEncoding::EucJp);
        return itself && PlainAscii(data, size);
    }
    case DocumentEncoding::Utf16LE:
    case DocumentEncoding::Utf16BE:
    case DocumentEncoding::Iso2022Jp: return false;
    }
    return false;
}

// Plain bytes of whole lines with their breaks: CR LF and a lone CR each become LF. In the
// encodings whose bytes may be plain no byte of a character is a CR or an LF.
void AppendWithBreaks(QByteArray& out, const char* data, qint64 size) {
    const char* p = data;
    const char* const end = data + size;
    while (p < end) {
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', size_t(end - p)));
        if (cr == nullptr) {
            out.append(p, end - p);
            return;
        }
        out.append(p, cr - p);
        out.append('\n');
        p = cr + 1;
        if (p < end && *p == '\n') ++p;
    }
}

class TextCopier {
public:
    TextCopier(const DocumentSnapshot& snapshot, const CopyControl& control)
        : s_(snapshot), control_(control), encoding_(snapshot.Encoding()) {}

    CopiedText Copy(qint64 from, qint64 to);
    CopiedText CopyRows(const ::CopyRows& rows);

private:
    // Stops the copy with outcome; returns false, for the caller to pass on.
    bool Stop(CopyOutcome outcome) {
        if (outcome_ == CopyOutcome::Done) outcome_ = outcome;
        return false;
    }
    bool Read(qint64 from, qint64 to, std::vector<char>* buffer, const char** data) {
        return s_.Read(from, to, buffer, data) || Stop(CopyOutcome::Stale);
    }
    // Between chunks: whether to go on, after a report that done bytes are copied.
    bool Proceed(qint64 done);
    // The bytes [from, readEnd) of a line with the ISO-2022-JP designation in force put before
    // them, as *data, the designation's length as *lead.
    bool ReadWithDesignation(const QByteArray& designation, qint64 from, qint64 readEnd, const char** data,
                             qint64* lead);
    // ISO-2022-JP: the escape in force at byte of the line starting at lineStart (empty for ASCII
    // and every other encoding), as TextDocument::DesignationAt.
    bool DesignationAt(qint64 lineStart, qint64 byte, QByteArray* designation);
    // Walks characters of one line from byte from towards to until wanted units are passed, as
    // TextDocument::AdvanceUnits: *at where it stopped, *passed the units walked.
    bool Walk(qint64 lineStart, qint64 from, qint64 to, qint64 wanted, qint64* at, qint64* passed);
    // size bytes of one line's text (designation before them) as the view shows them.
    bool AppendText(const char* data, qint64 lead, qint64 size, bool atDocumentEnd);
    // Bytes [from, to) of the line starting at lineStart, character boundaries both, a window at
    // a time.
    bool AppendPart(qint64 lineStart, qint64 from, qint64 to);
    // Lines first to last, all closed, from byte from of the first, each with a "\n".
    bool AppendLines(qint64 first, qint64 last, qint64 from);
    // The text between two normalized offsets (from < to); the first sets what progress counts.
    bool AppendSpan(qint64 from, qint64 to, bool firstSpan);

    const DocumentSnapshot& s_;
    const CopyControl& control_;
    const DocumentEncoding encoding_;
    CopyOutcome outcome_ = CopyOutcome::Done;
    QByteArray out_;
    qint64 start_ = 0;
    qint64 total_ = 0;
    // Copying rows: progress counts them, done so far of total_.
    bool byRows_ = false;
    qint64 rowsDone_ = 0;
    std::vector<char> buffer_;
    std::vector<char> escapes_;
    std::vector<char> joined_;
    QByteArray stripped_;
};

// Where a window of a long line's bytes (a character boundary cut of its bytes, which hold
// escape sequences hidden) should end so that no sequence is cut in two: before the last ESC
// when a sequence it opens is still open at cut. Sequences are looked for no further back than
// kSequenceReach bytes; a longer one is cut.
qint64 CutBeforeOpenSequence(const char* data, qint64 cut) {
    constexpr qint64 kSequenceReach = 4096;
    const qint64 from = std::max<qint64>(0, cut - kSequenceReach);
    for (qint64 esc = cut - 1; esc >= from; --esc) {
        if (data[esc] != 0x1B) continue;
        AnsiGrammar grammar;
        for (qint64 i = esc; i < cut; ++i) grammar.Feed(static_cast<unsigned char>(data[i]));
        return grammar.Open() && esc > 0 ? esc : cut;
    }
    return cut;
}

bool TextCopier::Proceed(qint64 done) {
    if (out_.size() > control_.limit) return Stop(CopyOutcome::TooLarge);
    if (control_.progress) control_.progress(byRows_ ? rowsDone_ : done - start_, total_);
    if (control_.cancelled && control_.cancelled()) return Stop(CopyOutcome::Cancelled);
    return true;
}

bool TextCopier::DesignationAt(qint64 lineStart, qint64 byte, QByteArray* designation) {
    designation->clear();
    if (encoding_ != DocumentEncoding::Iso2022Jp) return true;
    // Nearest first: the escape in force is mostly close by.
    for (qint64 end = byte; end > lineStart;) {
        const qint64 start = std::max(lineStart, end - kChunk);
        // Four bytes more, so an escape that straddles the window's start is seen whole.
        const qint64 readFrom = std::max(lineStart, start - 4);
        const char* data = nullptr;
        if (!Read(readFrom, end, &escapes_, &data)) return false;
        if (std::optional<QByteArray> found = Iso2022DesignationBefore(data, 0, end - readFrom)) {
            *designation = *found;
            return true;
        }
        end = start;
    }
    return true;
}

bool TextCopier::ReadWithDesignation(const QByteArray& designation, qint64 from, qint64 readEnd, const char** data,
                                     qint64* lead) {
    if (!Read(from, readEnd, &buffer_, data)) return false;
    *lead = designation.size();
    if (designation.isEmpty()) return true;
    joined_.assign(designation.begin(), designation.end());
    joined_.insert(joined_.end(), *data, *data + (readEnd - from));
    *data = joined_.data();
    return true;
}

bool TextCopier::Walk(qint64 lineStart, qint64 from, qint64 to, qint64 wanted, qint64* at, qint64* passed) {
    qint64 total = 0;
    *at = from;
    // From a line's start or a shown character, where no sequence is open.
    AnsiGrammar walked;
    AnsiGrammar* grammar = s_.HidesEscapes() ? &walked : nullptr;
    QByteArray designation;
    if (!DesignationAt(lineStart, from, &designation)) return false;
    while (*at < to && total < wanted) {
        const qint64 units = std::min(wanted - total, kChunk);
        const qint64 window = std::clamp(units * kMostBytesPerUnit + 16, kSmallestWalkWindow, kChunk);
        const qint64 windowEnd = std::min(to, *at + window);
        const qint64 readEnd = std::min(to, windowEnd + kCharacterSlack);
        const char* data = nullptr;
        qint64 lead = 0;
        if (!ReadWithDesignation(designation, *at, readEnd, &data, &lead)) return false;
        const qint64 size = lead + (readEnd - *at);
        qint64 got = 0;
        const qint64 stopped = AdvanceUnitsUntil(encoding_, data, lead, lead + (windowEnd - *at), size, wanted - total,
                                                 readEnd >= s_.ByteSize(), &got, grammar) -
                               lead;
        total += got;
        if (stopped <= 0) break;
        if (std::optional<QByteArray> found = Iso2022DesignationBefore(data, lead, lead + stopped))
            designation = *found;
        *at += stopped;
    }
    *passed = total;
    return true;
}

bool TextCopier::AppendText(const char* data, qint64 lead, qint64 size, bool atDocumentEnd) {
    if (size <= 0) return true;
    if (s_.HidesEscapes()) {
        if (encoding_ == DocumentEncoding::Utf16LE || encoding_ == DocumentEncoding::Utf16BE) {
            out_.append(StripAnsi(DecodeText(encoding_, data, lead + size, atDocumentEnd)).toUtf8());
            return true;
        }
        stripped_.clear();
        if (StripAnsiBytes(QByteArrayView(data + lead, size), &stripped_)) {
            data = stripped_.constData();
            lead = 0;
            size = stripped_.size();
        }
    }
    if (PlainIn(encoding_, data + lead, size)) {
        out_.append(data + lead, size);
    } else {
        out_.append(DecodeText(encoding_, data, lead + size, atDocumentEnd).toUtf8());
    }
    return true;
}

bool TextCopier::AppendPart(qint64 lineStart, qint64 from, qint64 to) {
    QByteArray designation;
    if (!DesignationAt(lineStart, from, &designation)) return false;
    for (qint64 at = from; at < to;) {
        const qint64 windowEnd = std::min(to, at + kChunk);
        const qint64 readEnd = std::min(to, windowEnd + kCharacterSlack);
        const char* data = nullptr;
        qint64 lead = 0;
        if (!ReadWithDesignation(designation, at, readEnd, &data, &lead)) return false;
        const qint64 size = lead + (readEnd - at);
        // A window short of the part's end ends at the first character boundary past its end.
        qint64 cut = size - lead;
        if (windowEnd < to) {
            qint64 passed = 0;
            const qint64 boundary = AdvanceUnitsUntil(encoding_, data, lead, lead + (windowEnd - at), size, kEverything,
                                                      readEnd >= s_.ByteSize(), &passed);
            if (boundary > lead) cut = boundary - lead;
            if (s_.HidesEscapes() && encoding_ != DocumentEncoding::Utf16LE && encoding_ != DocumentEncoding::Utf16BE)
                cut = CutBeforeOpenSequence(data + lead, cut);
        }
        AppendText(data, lead, cut, at + cut >= s_.ByteSize());
        if (std::optional<QByteArray> found = Iso2022DesignationBefore(data, lead, lead + cut)) designation = *found;
        at += cut;
        if (!Proceed(at)) return false;
    }
    return true;
}

bool TextCopier::AppendLines(qint64 first, qint64 last, qint64 from) {
    const qint64 end = s_.NextLineStart(last);
    const char* data = nullptr;
    if (!Read(from, end, &buffer_, &data)) return false;
    if (s_.HidesEscapes() && encoding_ != DocumentEncoding::Utf16LE && encoding_ != DocumentEncoding::Utf16BE) {
        // Sequences cut out of the whole batch at once; lines that are not plain after that are
        // decoded one by one, each cut on its own.
        stripped_.clear();
        if (StripAnsiBytes(QByteArrayView(data, end - from), &stripped_) &&
            PlainIn(encoding_, stripped_.constData(), stripped_.size())) {
            AppendWithBreaks(out_, stripped_.constData(), stripped_.size());
            return Proceed(end);
        }
    }
    if (PlainIn(encoding_, data, end - from)) {
        AppendWithBreaks(out_, data, end - from);
        return Proceed(end);
    }
    // A line that starts inside the first is read with the escape in force there.
    QByteArray designation;
    if (from > s_.LineByteStart(first) && !DesignationAt(s_.LineByteStart(first), from, &designation)) return false;
    for (qint64 line = first; line <= last; ++line) {
        const qint64 lineStart = line == first ? from : s_.LineByteStart(line);
        const char* text = data + (lineStart - from);
        const qint64 size = s_.LineByteEnd(line) - lineStart;
        if (line == first && !designation.isEmpty()) {
            joined_.assign(designation.begin(), designation.end());
            joined_.insert(joined_.end(), text, text + size);
            AppendText(joined_.data(), designation.size(), size, false);
        } else {
            AppendText(text, 0, size, false);
        }
        out_.append('\n');
    }
    return Proceed(end);
}

CopiedText TextCopier::Copy(qint64 from, qint64 to) {
    const qint64 lastLine = s_.LineCount() - 1;
    const qint64 length = s_.LineCharStart(lastLine) + s_.LineUnits(lastLine);
    const auto normalize = [&](qint64 offset) {
        const qint64 clamped = std::clamp<qint64>(offset, 0, length);
        const qint64 line = s_.LineOfOffset(clamped);
        return std::min(clamped, s_.LineCharStart(line) + s_.LineUnits(line));
    };
    from = normalize(from);
    to = normalize(to);
    if (to <= from) return {};
    if (!AppendSpan(from, to, true)) return {outcome_, {}};
    return {CopyOutcome::Done, std::move(out_)};
}

CopiedText TextCopier::CopyRows(const ::CopyRows& rows) {
    const LineSource& lines = *rows.lines;
    byRows_ = true;
    total_ = std::max<qint64>(0, rows.lastRow - rows.firstRow + 1);
    const qint64 lineCount = s_.LineCount();
    for (qint64 row = rows.firstRow; row <= rows.lastRow;) {
        const qint64 line = lines.FileLine(LineNumber(row)).get();
        // The rows after it that show the lines after its line go with it.
        qint64 end = row;
        while (end < rows.lastRow && lines.FileLine(LineNumber(end + 1)).get() == line + (end + 1 - row)) ++end;
        const qint64 lastLine = line + (end - row);
        if (line < 0 || lastLine >= lineCount) {
            Stop(CopyOutcome::Stale);
            return {outcome_, {}};
        }
        const qint64 from = s_.LineCharStart(line) + (row == rows.firstRow ? rows.firstUnit : 0);
        const qint64 lastUnits = s_.LineUnits(lastLine);
        const qint64 to =
            s_.LineCharStart(lastLine) + (end == rows.lastRow ? std::min(rows.lastUnit, lastUnits) : lastUnits);
        if (row > rows.firstRow) out_.append('\n');
        if (from < to && !AppendSpan(from, to, false)) return {outcome_, {}};
        rowsDone_ = end + 1 - rows.firstRow;
        if (!Proceed(0)) return {outcome_, {}};
        row = end + 1;
    }
    return {CopyOutcome::Done, std::move(out_)};
}

bool TextCopier::AppendSpan(qint64 from, qint64 to, bool firstSpan) {
    const qint64 first = s_.LineOfOffset(from);
    const qint64 last = s_.LineOfOffset(to);
    const qint64 left = from - s_.LineCharStart(first);
    const qint64 right = to - s_.LineCharStart(last);

    // Where the text starts: a character that the offset cuts in two is taken whole.
    qint64 fromByte = s_.LineByteStart(first);
    qint64 before = 0;
    if (left > 0) {
        if (!Walk(s_.LineByteStart(first), fromByte, s_.LineByteEnd(first), left - 1, &fromByte, &before)) return false;
        if (before < left) {
            qint64 next = 0;
            qint64 units = 0;
            if (!Walk(s_.LineByteStart(first), fromByte, s_.LineByteEnd(first), 1, &next, &units)) return false;
            if (before + units == left) {
                fromByte = next;
                before = left;
            }
        }
    }
    qint64 toByte = s_.LineByteEnd(last);
    if (right < s_.LineUnits(last)) {
        const qint64 walkFrom = first == last ? fromByte : s_.LineByteStart(last);
        const qint64 wanted = first == last ? right - before : right;
        qint64 passed = 0;
        if (!Walk(s_.LineByteStart(last), walkFrom, s_.LineByteEnd(last), wanted, &toByte, &passed)) return false;
    }

    if (firstSpan) {
        start_ = fromByte;
        total_ = toByte - fromByte;
        out_.reserve(std::min(total_, control_.limit));
        if (out_.capacity() >= kHugePagesFrom) AdviseHugePages(out_.data(), out_.capacity());
    }
    qint64 line = first;
    qint64 at = fromByte;
    while (line < last) {
        if (s_.NextLineStart(line) - at > kChunk) {
            // A long line, a window at a time.
            if (!AppendPart(s_.LineByteStart(line), at, s_.LineByteEnd(line))) return false;
            out_.append('\n');
            ++line;
            at = s_.LineByteStart(line);
            continue;
        }
        // As many whole lines as a chunk holds.
        const qint64 batchEnd = std::min(last - 1, s_.LineOfByte(at + kChunk) - 1);
        const qint64 upTo = std::max(line, batchEnd);
        if (!AppendLines(line, upTo, at)) return false;
        line = upTo + 1;
        at = s_.LineByteStart(line);
    }
    if (!AppendPart(s_.LineByteStart(last), at, toByte)) return false;
    return Proceed(toByte);
}

}  // namespace

CopiedText CopyText(const DocumentSnapshot& snapshot, qint64 from, qint64 to, const CopyControl& control) {
    try {
        return TextCopier(snapshot, control).Copy(from, to);
    } catch (const std::bad_alloc&) {
        return {CopyOutcome::TooLarge, {}};
    }
}

CopiedText CopyRowsText(const DocumentSnapshot& snapshot, const CopyRows& rows, const CopyControl& control) {
    try {
        return TextCopier(snapshot, control).CopyRows(rows);
    } catch (const std::bad_alloc&) {
        return {CopyOutcome::TooLarge, {}};
    }
}

qint64 CopySpanBytes(const DocumentSnapshot& snapshot, qint64 from, qint64 to) {
    const qint64 first = snapshot.LineOfOffset(std::max<qint64>(0, std::min(from, to)));
    const qint64 last = snapshot.LineOfOffset(std::max<qint64>(0, std::max(from, to)));
    return snapshot.LineByteEnd(last) - snapshot.LineByteStart(first);
}

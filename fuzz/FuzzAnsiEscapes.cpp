// Reads any line for its escape sequences and checks what the view, copy and find rely on: the
// shown text is never longer than the line and holds no ESC; it is the line with the hidden gaps
// cut out, and the same as StripAnsi gives; the offset maps stay within their texts, never
// decrease, and take each shown unit to the raw unit it shows; the runs lie in order within the
// shown text, none empty and none plain; read in two parts, cut after a shown character, the line
// gives the same text, runs and final style; as UTF-8 bytes cut at CR and LF, it loses what each
// line's text loses.
//
// Input: a first byte that says how the rest is read: as UTF-8 (even), or as 16-bit units, low
// byte first (odd), so that lone surrogates and every control come up.

#include "FuzzCheck.h"

#include "AnsiEscapes.h"

namespace {

QString LineFrom(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return {};
    if ((data[0] & 1) == 0) return QString::fromUtf8(InputBytes(data + 1, size - 1));
    QString line;
    for (std::size_t i = 1; i + 1 < size; i += 2) line += QChar(char16_t(data[i] | data[i + 1] << 8));
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString raw = LineFrom(data, size);
    const AnsiLine line = ParseAnsiLine(raw);
    const QStringView shown = line.Shown(raw);
    if (line.plain != !HoldsAnsiEscape(raw)) FuzzFailure("a line is plain exactly when it holds no ESC", Units(raw));
    if (shown.size() > raw.size()) FuzzFailure("the shown text is never longer than the line", Units(raw));
    if (shown.contains(QChar(0x1B))) FuzzFailure("the shown text holds no ESC", Units(raw));
    if (StripAnsi(raw) != shown) FuzzFailure("StripAnsi gives the shown text", Units(raw));

    // The line with its gaps cut out is the shown text.
    QString rebuilt;
    qsizetype rawAt = 0;
    qsizetype shownAt = 0;
    for (const AnsiGap& gap : line.gaps) {
        if (gap.length <= 0 || gap.raw < rawAt || gap.shown < shownAt || gap.raw + gap.length > raw.size())
            FuzzFailure("gaps are in order, not empty, within the line", Units(raw));
        if (gap.raw - rawAt != gap.shown - shownAt) FuzzFailure("gaps agree on the units between them", Units(raw));
        if (rawAt > 0 && gap.raw == rawAt) FuzzFailure("gaps with nothing shown between them are one", Units(raw));
        rebuilt += QStringView(raw).sliced(rawAt, gap.raw - rawAt);
        rawAt = gap.raw + gap.length;
        shownAt = gap.shown;
        if (rebuilt.size() != shownAt) FuzzFailure("a gap's shown offset is the units shown before it", Units(raw));
    }
    rebuilt += QStringView(raw).sliced(rawAt);
    if (rebuilt != shown) FuzzFailure("the line less its gaps is the shown text", Units(raw));

    qsizetype lastRaw = -1;
    for (qsizetype s = 0; s <= shown.size(); ++s) {
        const qsizetype r = line.RawOf(s);
        if (r <= lastRaw || r < s || r > raw.size()) FuzzFailure("RawOf rises within the line", Units(raw));
        if (s < shown.size() && raw[r] != shown[s]) FuzzFailure("RawOf finds the unit shown", Units(raw));
        if (line.ShownOf(r) != s) FuzzFailure("ShownOf undoes RawOf", Units(raw));
        lastRaw = r;
    }
    if (line.RawOf(shown.size()) != raw.size()) FuzzFailure("the shown end is the line's end", Units(raw));
    qsizetype lastShown = 0;
    for (qsizetype r = 0; r <= raw.size(); ++r) {
        const qsizetype s = line.ShownOf(r);
        if (s < lastShown || s > shown.size() || s > r) FuzzFailure("ShownOf never decreases", Units(raw));
        lastShown = s;
    }

    qsizetype runEnd = 0;
    for (const AnsiRun& run : line.runs) {
        if (run.length <= 0 || run.start < runEnd || run.start + run.length > shown.size())
            FuzzFailure("runs are in order within the shown text", Units(raw));
        if (run.style.IsPlain()) FuzzFailure("a run is never plain", Units(raw));
        runEnd = run.start + run.length;
    }

    // Cut right after a shown unit, the line reads as two parts, the second in the style the
    // first ended in.
    const qsizetype shownCut = qsizetype(size) % (shown.size() + 1);
    const qsizetype cut = shownCut == 0 ? 0 : line.RawOf(shownCut - 1) + 1;
    const QStringView headRaw = QStringView(raw).first(cut);
    const QStringView tailRaw = QStringView(raw).sliced(cut);
    const AnsiLine head = ParseAnsiLine(headRaw);
    const AnsiLine tail = ParseAnsiLine(tailRaw, head.endStyle);
    if (head.Shown(headRaw).toString() + tail.Shown(tailRaw).toString() != shown)
        FuzzFailure("a line read in two parts shows the same text", Units(raw));
    std::vector<AnsiRun> runs = head.runs;
    for (AnsiRun run : tail.runs) {
        run.start += shownCut;
        if (!runs.empty() && runs.back().style == run.style && runs.back().start + runs.back().length == run.start)
            runs.back().length += run.length;
        else
            runs.push_back(run);
    }
    if (runs != line.runs) FuzzFailure("a line read in two parts has the same runs", Units(raw));
    if (!(tail.endStyle == line.endStyle)) FuzzFailure("a line read in two parts ends in the same style", Units(raw));

    // Valid UTF-8 input, its bytes cut as lines: the bytes of each line's shown text.
    if ((data[0] & 1) == 0 && raw.toUtf8() == InputBytes(data + 1, size - 1)) {
        QByteArray bytes;
        if (!StripAnsiBytes(InputBytes(data + 1, size - 1), &bytes)) bytes = InputBytes(data + 1, size - 1);
        QString lines;
        qsizetype lineStart = 0;
        for (qsizetype i = 0; i <= raw.size(); ++i) {
            if (i < raw.size() && raw[i] != u'\n' && raw[i] != u'\r') continue;
            lines += StripAnsi(raw.mid(lineStart, i - lineStart));
            if (i < raw.size()) lines += raw[i];
            lineStart = i + 1;
        }
        if (bytes != lines.toUtf8()) FuzzFailure("bytes lose what their lines' text loses", Units(raw));
    }

    // What is shown has nothing left to hide.
    if (!ParseAnsiLine(shown).plain) FuzzFailure("the shown text reads as plain", Units(raw));
    return 0;
}

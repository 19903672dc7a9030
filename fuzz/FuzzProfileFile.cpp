// Parses any bytes as a settings file, reads the keys the program reads, writes values taken from
// the input, and checks that what is saved parses back to exactly what was written and that no
// write disturbs a value it did not name.

#include "FuzzCheck.h"

#include "ProfileFile.h"

#include <QHash>
#include <QStringList>

#include <vector>

namespace {

struct Name {
    const char* section;
    const char* key;
};

// The keys the program itself reads, so the look-ups it really makes meet every document.
constexpr Name ProgramKeys[] = {
    {"File", "OpenDialogFilter"}, {"File", "Editor"},    {"File", "Interval"},  {"File", "History00"},
    {"File", "History05"},        {"File", "History09"}, {"Form", "FormStyle"}, {"Form", "Width"},
    {"Form", "Height"},           {"Form", "Top"},       {"Form", "Left"},      {"Form", "ScrollBar"},
    {"Form", "StatusBar"},        {"Font", "FontName"},  {"Font", "FontSize"},  {"Font", "FontColor"},
    {"Font", "FontHeight"},       {"Font", "FontStyle"},
};

const QString Absent = QStringLiteral("\x01absent\x01");

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

QString WithoutBreaks(QString text) {
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

QString TrimBlanks(const QString& s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && IsBlank(s[begin])) ++begin;
    while (end > begin && IsBlank(s[end - 1])) --end;
    return s.mid(begin, end - begin);
}

// The value ReadString gives for a value written unchanged, by the documented rules: breaks
// written as blanks, blanks at both ends dropped, one pair of equal enclosing quotes dropped,
// then the length cap that never splits a surrogate pair.
QString AsRead(const QString& written) {
    QString value = TrimBlanks(WithoutBreaks(written));
    if (value.size() >= 2 && (value[0] == u'"' || value[0] == u'\'') && value.back() == value[0])
        value = value.mid(1, value.size() - 2);
    if (value.size() > ProfileFile::MaxValueLength) {
        qsizetype length = ProfileFile::MaxValueLength;
        if (value[length - 1].isHighSurrogate()) --length;
        value.truncate(length);
    }
    return value;
}

// Names are compared without regard to case, blanks at both ends ignored, breaks being blanks.
QString FoldedName(const QString& section, const QString& key) {
    return TrimBlanks(WithoutBreaks(section)).toCaseFolded() + u'\n' + TrimBlanks(WithoutBreaks(key)).toCaseFolded();
}

// A key name the profile rules support and that reads back as a key: no "=", and nothing that
// turns its line into a comment or a section header.
QString UsableKey(const QString& text) {
    QString key = WithoutBreaks(text);
    key.remove(u'=');
    key.remove(u';');
    key.remove(u'[');
    key.remove(u']');
    key.truncate(64);
    return TrimBlanks(key).isEmpty() ? QStringLiteral("Key") : key;
}

// A section name the profile rules support: no "]".
QString UsableSection(const QString& text) {
    QString section = WithoutBreaks(text);
    section.remove(u']');
    section.truncate(64);
    return section;
}

QStringList InputLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n') continue;
        lines += text.mid(start, i - start);
        start = i + 1;
    }
    lines += text.mid(start);
    return lines;
}

struct Written {
    QString section;
    QString key;
    QString expected;
};

class WriteLog {
public:
    void Add(const QString& section, const QString& key, const QString& expected) {
        const QString folded = FoldedName(section, key);
        const auto found = index_.constFind(folded);
        if (found != index_.constEnd()) {
            entries_[size_t(*found)].expected = expected;
            return;
        }
        index_.insert(folded, qsizetype(entries_.size()));
        entries_.push_back(Written{section, key, expected});
    }
    bool Names(const QString& section, const QString& key) const { return index_.contains(FoldedName(section, key)); }
    const std::vector<Written>& Entries() const { return entries_; }

private:
    std::vector<Written> entries_;
    QHash<QString, qsizetype> index_;
};

void CheckWrites(const ProfileFile& document, const WriteLog& log, const char* stage) {
    for (const Written& w : log.Entries()) {
        const QString got = document.ReadString(w.section, w.key, Absent);
        if (got != w.expected) {
            FuzzFailure(
                stage,
                QStringLiteral("[%1] %2: wrote %3, read %4").arg(w.section, w.key, Units(w.expected), Units(got)));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = InputBytes(data, size);
    ProfileFile document = ProfileFile::FromBytes(bytes);

    // Parsing alone is stable: what is saved parses to a document that saves the same bytes.
    const QByteArray untouched = document.ToBytes();
    Require(ProfileFile::FromBytes(untouched).ToBytes() == untouched, "save of a parsed document is stable");

    const QString text = QString::fromUtf8(bytes);
    const QStringList lines = InputLines(text);

    // Every name probed: the program's own, and names the input itself spells.
    std::vector<std::pair<QString, QString>> probes;
    for (const Name& n : ProgramKeys) probes.emplace_back(QString::fromLatin1(n.section), QString::fromLatin1(n.key));
    for (qsizetype i = 0; i + 1 < lines.size() && i < 8; i += 2)
        probes.emplace_back(UsableSection(lines[i]), UsableKey(lines[i + 1]));

    std::vector<QString> before;
    for (const auto& [section, key] : probes) {
        const QString value = document.ReadString(section, key, Absent);
        Require(value == Absent || value.size() <= ProfileFile::MaxValueLength, "read value within the cap");
        before.push_back(value);
        (void)document.ReadInteger(section, key, 7);
        (void)document.ReadBool(section, key, true);
    }

    WriteLog log;
    constexpr const char* Sections[] = {"File", "Form", "Font"};
    const qsizetype writes = std::min<qsizetype>(lines.size(), 10);
    for (qsizetype i = 0; i < writes; ++i) {
        const QString& line = lines[i];
        const QString section =
            i % 4 == 3 ? UsableSection(lines[(i + 1) % lines.size()]) : QString::fromLatin1(Sections[i % 3]);
        const QString key = i % 2 == 0 ? QStringLiteral("History%1").arg(i, 2, 10, QChar(u'0'))
                                       : UsableKey(lines[(i + 2) % lines.size()]);
        if (i % 3 == 1) {
            // Quoted as the program writes file names, so blanks at the ends survive.
            document.WriteString(section, key, u'"' + line + u'"');
            log.Add(section, key, AsRead(u'"' + line + u'"'));
        } else {
            document.WriteString(section, key, line);
            log.Add(section, key, AsRead(line));
        }
    }
    // The whole input as one value: breaks, quotes and the length cap all at once.
    document.WriteString(QStringLiteral("File"), QStringLiteral("Editor"), text);
    log.Add(QStringLiteral("File"), QStringLiteral("Editor"), AsRead(text));

    int number = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(size, 4); ++i) number = int(unsigned(number) << 8 | data[i]);
    document.WriteInteger(QStringLiteral("Form"), QStringLiteral("Width"), number);
    log.Add(QStringLiteral("Form"), QStringLiteral("Width"), QString::number(number));
    document.WriteBool(QStringLiteral("Form"), QStringLiteral("StatusBar"), number % 2 != 0);
    log.Add(QStringLiteral("Form"), QStringLiteral("StatusBar"),
            number % 2 != 0 ? QStringLiteral("1") : QStringLiteral("0"));

    CheckWrites(document, log, "written value reads back before saving");
    Require(document.ReadInteger(QStringLiteral("Form"), QStringLiteral("Width"), number + 1) == number,
            "written integer reads back");

    const QByteArray saved = document.ToBytes();
    const ProfileFile reread = ProfileFile::FromBytes(saved);
    CheckWrites(reread, log, "written value reads back after saving");
    Require(reread.ReadInteger(QStringLiteral("Form"), QStringLiteral("Width"), number + 1) == number,
            "saved integer reads back");
    Require(reread.ReadBool(QStringLiteral("Form"), QStringLiteral("StatusBar"), number % 2 == 0) == (number % 2 != 0),
            "saved Boolean reads back");
    Require(reread.ToBytes() == saved, "save of a saved document is stable");

    for (std::size_t i = 0; i < probes.size(); ++i) {
        const auto& [section, key] = probes[i];
        if (log.Names(section, key)) continue;
        if (reread.ReadString(section, key, Absent) != before[i]) {
            FuzzFailure("a write disturbed a value it did not name",
                        QStringLiteral("[%1] %2: was %3").arg(section, key, Units(before[i])));
        }
    }
    return 0;
}

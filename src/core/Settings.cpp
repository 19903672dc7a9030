#include "Settings.h"

#include "NumberText.h"
#include "ProfileFile.h"
#include "Quoting.h"
#include "RuleText.h"

#include <algorithm>

namespace {

const QString FileSection = QStringLiteral("File");
const QString FormSection = QStringLiteral("Form");
const QString FontSection = QStringLiteral("Font");
const QString HighlightSection = QStringLiteral("Highlight");
const QString ViewSection = QStringLiteral("View");
const QString BookmarksSection = QStringLiteral("Bookmarks");
const QString FilterSection = QStringLiteral("Filter");

QString HistoryKey(int k) {
    return QStringLiteral("History") + ZeroPad(k, 2);
}

QString RuleKey(int k) {
    return QStringLiteral("Rule") + ZeroPad(k, 2);
}

// A profile reads a missing or unusable key as the default it is given; two different defaults
// tell such a key from a stored value without a second notion of "present".
std::optional<int> StoredInteger(const ProfileFile& profile, const QString& section, const QString& key) {
    const int first = profile.ReadInteger(section, key, 0);
    if (first != profile.ReadInteger(section, key, 1)) return std::nullopt;
    return first;
}

std::optional<QString> StoredString(const ProfileFile& profile, const QString& section, const QString& key) {
    const QString first = profile.ReadString(section, key, QStringLiteral("0"));
    if (first != profile.ReadString(section, key, QStringLiteral("1"))) return std::nullopt;
    return first;
}

QString BookmarksKey(int k) {
    return QStringLiteral("File") + ZeroPad(k, 2);
}

// A file's marks as its key holds them: the path, a "|", the line numbers counted from 1,
// separated by commas ("/var/log/app.log|12,40,301"). The path is everything before the last
// "|", so a path holding one is kept whole. Marks past what a value holds are left out.
QString BookmarksText(const QString& path, const std::vector<qint64>& lines) {
    QString text = path + u'|';
    bool first = true;
    for (const qint64 line : lines) {
        const QString number = QString::number(line + 1);
        // The quotes Quote adds count too.
        if (text.size() + 1 + number.size() + 2 > ProfileFile::MaxValueLength) break;
        if (!first) text += u',';
        text += number;
        first = false;
    }
    return first ? QString() : text;
}

// The path and the marks a value holds; no path when it holds none of either. A number that is
// no line number is passed over.
std::pair<QString, std::vector<qint64>> BookmarksFromText(const QString& text) {
    const qsizetype bar = text.lastIndexOf(u'|');
    if (bar <= 0) return {};
    std::vector<qint64> lines;
    for (const QStringView number : QStringView(text).mid(bar + 1).split(u',')) {
        bool ok = false;
        const qint64 line = number.trimmed().toLongLong(&ok);
        if (ok && line >= 1) lines.push_back(line - 1);
    }
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    if (lines.empty()) return {};
    return {text.left(bar), std::move(lines)};
}

bool Listed(const std::array<QString, History::Size>& history, const QString& path) {
    return !path.isEmpty() && std::find(history.begin(), history.end(), path) != history.end();
}

std::vector<qint64> MarksOf(const FileBookmarks& bookmarks, const QString& path) {
    const auto it = bookmarks.find(path);
    return it == bookmarks.end() ? std::vector<qint64>() : it->second;
}

}  // namespace

void KeepListedBookmarks(FileBookmarks& bookmarks, const std::array<QString, History::Size>& history) {
    std::erase_if(bookmarks, [&](const auto& file) { return file.second.empty() || !Listed(history, file.first); });
}

Settings ReadSettings(const ProfileFile& profile) {
    Settings s;
    s.openDialogFilter = profile.ReadString(FileSection, QStringLiteral("OpenDialogFilter"), QString());
    s.formStyle = profile.ReadBool(FormSection, QStringLiteral("FormStyle"), s.formStyle);
    s.editor = profile.ReadString(FileSection, QStringLiteral("Editor"), QString());
    s.interval = profile.ReadInteger(FileSection, QStringLiteral("Interval"), s.interval);
    s.width = profile.ReadInteger(FormSection, QStringLiteral("Width"), s.width);
    s.height = profile.ReadInteger(FormSection, QStringLiteral("Height"), s.height);
    s.top = profile.ReadInteger(FormSection, QStringLiteral("Top"), s.top);
    s.left = profile.ReadInteger(FormSection, QStringLiteral("Left"), s.left);
    s.fileNameMyFormat = profile.ReadBool(FormSection, QStringLiteral("FileNameMyFormat"), s.fileNameMyFormat);
    s.scrollBar = ScrollBarMode(profile.ReadInteger(FormSection, QStringLiteral("ScrollBar"), int(s.scrollBar)));
    s.statusBar = profile.ReadBool(FormSection, QStringLiteral("StatusBar"), s.statusBar);
    s.cursorPositionLast = profile.ReadBool(FormSection, QStringLiteral("CursorPositionLast"), s.cursorPositionLast);
    s.delDialog = profile.ReadBool(FormSection, QStringLiteral("DelDialog"), s.delDialog);
    s.fontStyle = StoredInteger(profile, FontSection, QStringLiteral("FontStyle"));
    s.fontColor = StoredInteger(profile, FontSection, QStringLiteral("FontColor"));
    s.fontHeight = StoredInteger(profile, FontSection, QStringLiteral("FontHeight"));
    s.fontName = StoredString(profile, FontSection, QStringLiteral("FontName"));
    s.fontSize = StoredInteger(profile, FontSection, QStringLiteral("FontSize"));
    for (int k = 0; k < History::Size; ++k) s.history[k] = profile.ReadString(FileSection, HistoryKey(k), QString());
    s.changeMarks = profile.ReadBool(ViewSection, QStringLiteral("ChangeMarks"), s.changeMarks);
    // The section is there once the program has written it; from then on its rules are the
    // user's, none at all included. A value that is no rule is passed over.
    if (const std::optional<int> enabled = StoredInteger(profile, HighlightSection, QStringLiteral("Enabled"))) {
        s.highlightEnabled = *enabled != 0;
        s.highlightRules.clear();
        for (int k = 0; k < MaxHighlightRules; ++k) {
            const QString text = profile.ReadString(HighlightSection, RuleKey(k), QString());
            if (const std::optional<HighlightRule> rule = RuleFromText(text)) s.highlightRules.push_back(*rule);
        }
    }
    s.instant = profile.ReadBool(ViewSection, QStringLiteral("Instant"), s.instant);
    s.encoding = profile.ReadString(ViewSection, QStringLiteral("Encoding"), s.encoding);
    s.ansiColours = profile.ReadBool(ViewSection, QStringLiteral("AnsiColours"), s.ansiColours);
    s.lineNumbers = profile.ReadBool(ViewSection, QStringLiteral("LineNumbers"), s.lineNumbers);
    s.titleFileName = profile.ReadBool(ViewSection, QStringLiteral("TitleFileName"), s.titleFileName);
    s.filterPaneHeight = profile.ReadInteger(ViewSection, QStringLiteral("FilterPaneHeight"), s.filterPaneHeight);
    s.filterText = profile.ReadString(FilterSection, QStringLiteral("Text"), s.filterText);
    s.filterMatchCase = profile.ReadBool(FilterSection, QStringLiteral("MatchCase"), s.filterMatchCase);
    s.filterRegex = profile.ReadBool(FilterSection, QStringLiteral("Regex"), s.filterRegex);
    s.filterExclude = profile.ReadBool(FilterSection, QStringLiteral("Exclude"), s.filterExclude);
    s.filterMarksAndMatches =
        profile.ReadBool(FilterSection, QStringLiteral("MarksAndMatches"), s.filterMarksAndMatches);
    for (int k = 0; k < History::Size; ++k) {
        auto [path, lines] = BookmarksFromText(profile.ReadString(BookmarksSection, BookmarksKey(k), QString()));
        if (!path.isEmpty()) s.bookmarks[path] = std::move(lines);
    }
    KeepListedBookmarks(s.bookmarks, s.history);
    return s;
}

void WriteSettings(ProfileFile& profile, const Settings& s) {
    profile.WriteString(FileSection, QStringLiteral("OpenDialogFilter"), s.openDialogFilter);
    profile.WriteBool(FormSection, QStringLiteral("FormStyle"), s.formStyle);
    profile.WriteString(FileSection, QStringLiteral("Editor"), Quote(s.editor));
    profile.WriteInteger(FileSection, QStringLiteral("Interval"), s.interval);
    profile.WriteInteger(FormSection, QStringLiteral("Width"), s.width);
    profile.WriteInteger(FormSection, QStringLiteral("Height"), s.height);
    profile.WriteInteger(FormSection, QStringLiteral("Top"), s.top);
    profile.WriteInteger(FormSection, QStringLiteral("Left"), s.left);
    profile.WriteBool(FormSection, QStringLiteral("FileNameMyFormat"), s.fileNameMyFormat);
    profile.WriteInteger(FormSection, QStringLiteral("ScrollBar"), int(s.scrollBar));
    profile.WriteBool(FormSection, QStringLiteral("StatusBar"), s.statusBar);
    profile.WriteBool(FormSection, QStringLiteral("CursorPositionLast"), s.cursorPositionLast);
    profile.WriteBool(FormSection, QStringLiteral("DelDialog"), s.delDialog);
    const auto writeInteger = [&](const QString& key, const std::optional<int>& value) {
        if (value) profile.WriteInteger(FontSection, key, *value);
    };
    writeInteger(QStringLiteral("FontStyle"), s.fontStyle);
    writeInteger(QStringLiteral("FontColor"), s.fontColor);
    writeInteger(QStringLiteral("FontHeight"), s.fontHeight);
    if (s.fontName) profile.WriteString(FontSection, QStringLiteral("FontName"), *s.fontName);
    writeInteger(QStringLiteral("FontSize"), s.fontSize);
    for (int k = 0; k < History::Size; ++k) profile.WriteString(FileSection, HistoryKey(k), Quote(s.history[k]));
    // The sections after [Font] are this program's own: a file written from scratch keeps the
    // first three as they always were.
    profile.WriteBool(ViewSection, QStringLiteral("ChangeMarks"), s.changeMarks);
    profile.WriteBool(ViewSection, QStringLiteral("Instant"), s.instant);
    profile.WriteString(ViewSection, QStringLiteral("Encoding"), s.encoding);
    profile.WriteBool(ViewSection, QStringLiteral("AnsiColours"), s.ansiColours);
    profile.WriteBool(ViewSection, QStringLiteral("LineNumbers"), s.lineNumbers);
    profile.WriteBool(ViewSection, QStringLiteral("TitleFileName"), s.titleFileName);
    profile.WriteInteger(ViewSection, QStringLiteral("FilterPaneHeight"), s.filterPaneHeight);
    profile.WriteBool(HighlightSection, QStringLiteral("Enabled"), s.highlightEnabled);
    for (int k = 0; k < MaxHighlightRules; ++k) {
        // Not Quote: it would drop quotes that begin and end a rule's own text.
        const QString value =
            size_t(k) < s.highlightRules.size() ? u'"' + RuleToText(s.highlightRules[size_t(k)]) + u'"' : QString();
        profile.WriteString(HighlightSection, RuleKey(k), value);
    }
    // A [Bookmarks] key is written for a file of the list that has marks, and emptied where
    // one was: a first run, or a user who never marks a line, gets no section.
    for (int k = 0; k < History::Size; ++k) {
        const QString& path = s.history[k];
        const QString text = Listed(s.history, path) ? BookmarksText(path, MarksOf(s.bookmarks, path)) : QString();
        if (!text.isEmpty()) {
            profile.WriteString(BookmarksSection, BookmarksKey(k), Quote(text));
        } else if (StoredString(profile, BookmarksSection, BookmarksKey(k))) {
            profile.WriteString(BookmarksSection, BookmarksKey(k), QString());
        }
    }
    // Quoted: a filter may begin or end with a space.
    profile.WriteString(FilterSection, QStringLiteral("Text"), Quote(s.filterText));
    profile.WriteBool(FilterSection, QStringLiteral("MatchCase"), s.filterMatchCase);
    profile.WriteBool(FilterSection, QStringLiteral("Regex"), s.filterRegex);
    profile.WriteBool(FilterSection, QStringLiteral("Exclude"), s.filterExclude);
    profile.WriteBool(FilterSection, QStringLiteral("MarksAndMatches"), s.filterMarksAndMatches);
}

void FillFontKeys(Settings& settings, const Settings& shown) {
    for (std::optional<int> Settings::*field :
         {&Settings::fontStyle, &Settings::fontColor, &Settings::fontHeight, &Settings::fontSize}) {
        if (!(settings.*field)) settings.*field = shown.*field;
    }
    if (!settings.fontName) settings.fontName = shown.fontName;
}

Settings MergeSettings(const Settings& atStart, const Settings& now, const Settings& stored,
                       const QStringList& opened) {
    Settings merged = stored;
    const auto keep = [&](auto Settings::*field) {
        if (now.*field != atStart.*field) merged.*field = now.*field;
    };
    const auto keepFont = [&](std::optional<int> Settings::*field) {
        keep(field);
        if (!(merged.*field)) merged.*field = now.*field;
    };
    keep(&Settings::openDialogFilter);
    keep(&Settings::formStyle);
    keep(&Settings::editor);
    keep(&Settings::interval);
    keep(&Settings::width);
    keep(&Settings::height);
    keep(&Settings::top);
    keep(&Settings::left);
    keep(&Settings::fileNameMyFormat);
    keep(&Settings::scrollBar);
    keep(&Settings::statusBar);
    keep(&Settings::cursorPositionLast);
    keep(&Settings::delDialog);
    keepFont(&Settings::fontStyle);
    keepFont(&Settings::fontColor);
    keepFont(&Settings::fontHeight);
    keep(&Settings::fontName);
    if (!merged.fontName) merged.fontName = now.fontName;
    keepFont(&Settings::fontSize);
    merged.history = MergedHistory(opened, stored.history, now.history);
    keep(&Settings::changeMarks);
    keep(&Settings::highlightEnabled);
    // The rules are one list: a rule of one window among those of the other would make no sense.
    keep(&Settings::highlightRules);
    keep(&Settings::instant);
    keep(&Settings::encoding);
    keep(&Settings::ansiColours);
    keep(&Settings::lineNumbers);
    keep(&Settings::titleFileName);
    keep(&Settings::filterText);
    keep(&Settings::filterMatchCase);
    keep(&Settings::filterRegex);
    keep(&Settings::filterExclude);
    keep(&Settings::filterMarksAndMatches);
    keep(&Settings::filterPaneHeight);
    // Marks by file: those this run changed for a file of its list, else the file's, for the
    // files of the merged list; a window that never looked at a file keeps what another saved.
    merged.bookmarks.clear();
    for (const QString& path : merged.history) {
        if (path.isEmpty()) continue;
        const bool changed =
            Listed(now.history, path) && MarksOf(now.bookmarks, path) != MarksOf(atStart.bookmarks, path);
        std::vector<qint64> lines = MarksOf(changed ? now.bookmarks : stored.bookmarks, path);
        if (!lines.empty()) merged.bookmarks[path] = std::move(lines);
    }
    return merged;
}

#pragma once

#include "HighlightRule.h"
#include "History.h"

#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <optional>
#include <vector>

class ProfileFile;

// Which scroll bars the view shows, as the settings file numbers them. A stored number outside
// the four keeps its value (and shows none), so the file is written back as it was read.
enum class ScrollBarMode : int { None = 0, Horizontal = 1, Vertical = 2, Both = 3 };

// The marked lines of files, by path: line numbers counted from 0, ascending.
using FileBookmarks = std::map<QString, std::vector<qint64>>;

// Every value the settings file holds, as plain data: the window applies one and collects one,
// ReadSettings and WriteSettings are the file's key rules. A field added here is merged by
// MergeSettings too.
struct Settings {
    QString openDialogFilter;
    bool formStyle = true;
    QString editor;
    int interval = 500;
    int width = 600;
    int height = 200;
    int top = 16;
    int left = 20;
    bool fileNameMyFormat = false;
    ScrollBarMode scrollBar = ScrollBarMode::Both;
    bool statusBar = true;
    bool cursorPositionLast = true;
    bool delDialog = true;
    // The font keys' defaults are the view's font as the keys before them left it, so only the
    // window can fill them in: nullopt where the file has no usable value.
    std::optional<int> fontStyle;
    std::optional<int> fontColor;
    std::optional<int> fontHeight;
    std::optional<QString> fontName;
    std::optional<int> fontSize;
    // The recent files as stored, History00 to History09, gaps included.
    std::array<QString, History::Size> history;
    // [View]: the lines changed since the user last looked are marked.
    bool changeMarks = true;
    // [Highlight]: whether the colouring rules apply, and the rules, RuleNN in order (see
    // RuleText.h). A file without the section gives the rules a first run ships.
    bool highlightEnabled = true;
    std::vector<HighlightRule> highlightRules = BuiltInRules();
    // [View]: react to a write through the system's change notification as well as the poll.
    bool instant = true;
    // [View]: the encoding the watched file is read in, as EncodingName gives it; "auto" detects.
    QString encoding = QStringLiteral("auto");
    // [View]: escape sequences in the text are drawn as the colours and styles they name and take
    // no room; off, they are shown as they stand.
    bool ansiColours = true;
    // [View]: the gutter at the view's left shows each line's number.
    bool lineNumbers = true;
    // [View]: the window's title begins with the watched file's name.
    bool titleFileName = false;
    // [Bookmarks]: the marks of the files of the recent list (history), one key each.
    FileBookmarks bookmarks;
    // [Filter]: the last filter applied, put back in the filter bar (a run starts with no pane:
    // the filter applies again only when asked).
    QString filterText;
    bool filterMatchCase = false;
    bool filterRegex = false;
    // Keep the lines without a match instead.
    bool filterExclude = false;
    // The bookmarked lines shown in the pane among those the filter keeps.
    bool filterMarksAndMatches = false;
    // [View]: the filtered pane's height in pixels when it is shown.
    int filterPaneHeight = 160;
};

// How many rules the settings file keeps: Rule00 to Rule19.
inline constexpr int MaxHighlightRules = 20;

// The settings profile holds, every missing or unreadable key at its default. Costs one lookup
// per key.
Settings ReadSettings(const ProfileFile& profile);

// Writes every key of settings into profile in the file's order; the editor and the recent files
// are written in double quotes. A font key left at nullopt is not written. The rules go last,
// each in double quotes, the slots past the last rule as empty values (rules past the twentieth
// are not kept). The marks of each file of the recent list that has some go in [Bookmarks], as
// many as its value holds (ProfileFile::MaxValueLength characters with the path: the first
// ones); a slot that held marks before and holds none now is written empty.
void WriteSettings(ProfileFile& profile, const Settings& settings);

// Gives each font key settings lacks the value shown has: a file without a font stands for the
// view's font as the window applied it (shown, collected after ApplySettings), so that only a
// font chosen later counts as this run's change of it.
void FillFontKeys(Settings& settings, const Settings& shown);

// What a save writes when the file holds stored by then, which another window of the program may
// have saved since this run read it: every value that this run changed (now differs from
// atStart, the settings as this run read them at start) as now has it, every other value
// as stored has it (a font key stored lacks as now has it). The recent files are MergedHistory's
// of opened (the files this run opened, most recent first), stored's and now's lists. Costs a
// comparison per key.
Settings MergeSettings(const Settings& atStart, const Settings& now, const Settings& stored, const QStringList& opened);

// Drops the marks of every file that is not in history, and the files without marks. O(files).
void KeepListedBookmarks(FileBookmarks& bookmarks, const std::array<QString, History::Size>& history);

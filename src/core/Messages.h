#pragma once

#include <QString>

// Every text the program shows the user in a message box, an input box or an error, in one place,
// so a wording is changed once and a test can compare against the same source. Paths are shown as
// PathForDisplay gives them; errno values as the system words them.

// A failure to open path for the given errno.
QString FileOpenErrorText(const QString& path, int errorNumber);

// A read of path that failed for reason (what was thrown).
QString ReadFailedText(const QString& path, const QString& reason);

// A text too large for the view.
QString TooLargeErrorText();

// The watched file is missing when it is asked for by name (reload).
QString MissingFileErrorText();

// text is no integer to the interval box's conversion; text as entered.
QString NotAnIntegerText(const QString& text);

// program could not be started for the given errno.
QString StartErrorText(const QString& program, int errorNumber);

// path could not be deleted for the given errno.
QString DeleteErrorText(const QString& path, int errorNumber);

// The settings file at path could not be written.
QString WriteErrorText(const QString& path);

// No program opens the help text at path.
QString HelpOpenErrorText(const QString& path);

// The help text at path is not there.
QString HelpMissingText(const QString& path);

// A failure with nothing more to tell.
QString UnknownErrorText();

// The delete confirmation for path.
QString DeleteQuestionText(const QString& path);

// The version box: the version and the description of the program.
QString VersionText();

// The open dialog's title for the watched file, and the editor choice's title and filter.
QString OpenTargetTitle();
QString EditorChoiceTitle();
QString EditorChoiceFilter();

// The input boxes: the open filter and the poll interval, caption and prompt each.
QString FilterBoxCaption();
QString FilterBoxPrompt();
QString IntervalBoxCaption();
QString IntervalBoxPrompt();
// The box of the Edit menu's go to line: its caption, and its prompt for a text of lines lines.
QString GoToLineCaption();
QString GoToLinePrompt(qint64 lines);

// Panel 0 while a load runs off the GUI thread: how far it has come in percent, or -1 before the
// size is known.
QString LoadProgressText(int percent = -1);

// The banner at the foot of the view while the follow of the end is paused: newLines lines came
// since, and the key that resumes it.
QString FollowPausedText(qint64 newLines);
// The status bar while a copy runs off the GUI thread: how far it has come in percent, and that
// Esc gives it up. A copy given up; one refused because the file changed under the text (nothing
// of it is copied: the file is read again, and the user may copy anew); one refused because its
// text would not fit in memory.
QString CopyProgressText(int percent);
QString CopyCancelledText();
QString CopyStaleText();
QString CopyTooLargeText();

// A colouring rule without a pattern; one whose saved form would pass the settings file's
// longest value; one whose regular expression does not compile, for reason at offset (UTF-16
// code units into the pattern).
QString EmptyPatternText();
QString PatternTooLongText();
QString BadPatternText(const QString& reason, qsizetype offset);

// A rule that reached its bound on a line and left the rest of it uncoloured.
QString RuleCutText();
// The find bar: how many matches the file holds (at least, when a regular expression gave up on
// gaveUpLines lines); how far counting has come in percent; the search for one match under way
// (with how far it has come in percent, when known); a search that went on from the other end of
// the text (forward: from the start); nothing found; a regular expression that does not compile,
// with the reason and the character where it lies (counted from 1); a search that failed, for
// reason (one of them: no memory left for it).
QString FindCountText(qint64 count, qint64 gaveUpLines = 0);
QString FindCountingText(int percent);
QString FindSearchingText(int percent = -1);
QString FindWrappedText(bool forward);
QString FindNotFoundText();
QString FindBadRegexText(const QString& reason, qint64 position);
QString FindFailedText(const QString& reason);
QString FindNoMemoryText();

// Compressed logs. Panel 0 while an archive is unpacked: how far it has come in percent, or -1
// before that is known. The status bar's note on an archive that ended early (at path, for
// reason), whose text is shown as far as it could be unpacked; its reasons: cut short, damaged,
// a decoder asking for more memory than allowed, and no room left in the scratch folder. An
// archive that cannot be unpacked at all, for reason; a scratch file that cannot be made in
// folder for the given errno.
QString UnpackProgressText(int percent = -1);
QString ArchiveEndedEarlyText(const QString& path, const QString& reason);
QString ArchiveTruncatedReason();
QString ArchiveCorruptReason();
QString ArchiveTooDemandingReason();
QString ArchiveNoRoomText(const QString& folder);
QString UnpackFailedText(const QString& path, const QString& reason);
QString ScratchFileErrorText(const QString& folder, int errorNumber);
// The window's title; with a file's name (no folder) before it, as desktops put a document's name
// before the program's: "app.log — K e l m o r a".
QString WindowTitleText(const QString& fileName);
// The stay-on-top item's tool tip on the Qt platform platformName: under Wayland ("wayland",
// "wayland-egl", ...) a client cannot keep itself above others, so it says that the compositor
// decides and how GNOME and KDE set it; empty elsewhere, where the option works as it says.
QString StayOnTopToolTip(const QString& platformName);

// The filter bar: the lines kept so far ("2,352,941 行"), with a mark while the search goes on.
QString FilterCountText(qint64 lines, bool complete);

// Applying and collecting every setting and the recent-files list; the settings file's key
// rules are Settings' own.
#include "Rezuraz_uded.h"

#include "FileActions.h"
#include "FilterBar.h"
#include "FilterPane.h"
#include "FontSettings.h"
#include "PollTimer.h"
#include "ProfileFile.h"
#include "Settings.h"
#include "SettingsLocation.h"
#include "TextView.h"
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStatusBar>

#include <algorithm>

namespace {

// Each screen's available geometry, which leaves out the areas a window manager reserves, so
// PlaceOnScreen fits the stored rectangle against space a window can actually use.
QList<QRect> AvailableScreens() {
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) areas.append(screen->availableGeometry());
    return areas;
}

}  // namespace

// The settings as read are kept in settingsAtStart_ as the baseline IniWrite merges against;
// CollectSettings runs only after ApplySettings, so FillFontKeys sees the font as actually
// applied.
void TForm1::IniRead() {
    settingsAtStart_ = ReadSettings(ProfileFile::Load(startup_.settingsPath));
    ApplySettings(settingsAtStart_);
    FillFontKeys(settingsAtStart_, CollectSettings());
}

void TForm1::IniWrite() {
    // Read again: another window of the program may have saved since, and what it changed stays.
    ProfileFile ini = ProfileFile::Load(startup_.settingsPath);
    // The merge gets the values read at start, those the window holds now, those on disk now and
    // the files opened this run.
    WriteSettings(ini, MergeSettings(settingsAtStart_, CollectSettings(), ReadSettings(ini), state_.History.Opened()));
    // The folder is made first, so a first save into a settings folder that does not exist yet can
    // still be written.
    EnsureFolderFor(startup_.settingsPath);
    SaveProfileFile(ini, startup_.settingsPath);
}

void TForm1::ApplySettings(const Settings& settings) {
    state_.OpenDialogFilter = settings.openDialogFilter;
    mnuFormStyle->setChecked(settings.formStyle);
    // SetStayOnTop reads back the item just checked and does nothing when the window already has
    // that flag.
    SetStayOnTop(mnuFormStyle->isChecked());
    state_.Editor = settings.editor;
    Timer1->SetInterval(quint32(settings.interval));

    // The stored rectangle is taken as it is; PlaceOnScreen decides where it lands against the
    // current screens.
    const QRect bounds =
        PlaceOnScreen(QRect(settings.left, settings.top, settings.width, settings.height), AvailableScreens());
    move(bounds.topLeft());
    resize(bounds.size());

    state_.FileNameMyFormat = settings.fileNameMyFormat;
    mnuFileNameMyFormat->setChecked(state_.FileNameMyFormat);
    state_.ScrollBarMode = settings.scrollBar;
    state_.ShowStatusBar = settings.statusBar;
    statusBar()->setVisible(state_.ShowStatusBar);
    mnuStatusBar->setChecked(state_.ShowStatusBar);
    // Runs after ScrollBarMode is stored, since it reads state_ to choose the bars and the checked
    // item.
    ScrollBarSetting();
    state_.CursorPositionLast = settings.cursorPositionLast;
    mnuCursorPositionLast->setChecked(state_.CursorPositionLast);
    state_.DelDialog = settings.delDialog;
    mnuDelDialog->setChecked(state_.DelDialog);

    // Each default is the view's font as the keys before it have left it.
    const int dpi = Memo1->logicalDpiY();
    QFont font = Memo1->Font();
    ApplyFontStyleBits(font, settings.fontStyle.value_or(FontStyleBits(font)));
    Memo1->SetFont(font);
    Memo1->SetTextColor(ColorFromValue(settings.fontColor.value_or(ColorValue(Memo1->TextColor()))));
    ApplyFontHeight(font, settings.fontHeight.value_or(FontHeight(font, dpi)));
    Memo1->SetFont(font);
    const QString family = settings.fontName.value_or(font.family());
    // A blank or whitespace-only family keeps the face the view already has.
    if (!family.trimmed().isEmpty()) font.setFamily(family);
    Memo1->SetFont(font);
    // Size goes last: with only fontHeight stored, the size default is read from the font after
    // that height was applied, so re-applying it keeps the height; with both stored, the size
    // decides.
    ApplyFontSize(font, settings.fontSize.value_or(FontSize(font, dpi)), dpi);
    Memo1->SetFont(font);

    state_.History.LoadCompacted(settings.history);

    Memo1->SetHighlightRules(settings.highlightRules);
    Memo1->SetHighlightEnabled(settings.highlightEnabled);
    mnuHighlight->setChecked(settings.highlightEnabled);
    state_.Instant = settings.instant;
    // InstantSetting asks Timer1 whether it ticks, so the interval must already be set above.
    InstantSetting();
    state_.Encoding = settings.encoding;
    EncodingSetting();
    state_.ChangeMarks = settings.changeMarks;
    ChangeMarksSetting();
    state_.AnsiColours = settings.ansiColours;
    AnsiColoursSetting();
    Memo1->SetLineNumbers(settings.lineNumbers);
    mnuLineNumbers->setChecked(settings.lineNumbers);
    state_.TitleFileName = settings.titleFileName;
    TitleSetting();
    state_.SavedBookmarks = settings.bookmarks;
    // Set after every font key, so the pane shows the view's final font.
    FilterPane1->setFont(Memo1->Font());
    FilterBar1->SetFilter({settings.filterText, settings.filterMatchCase, settings.filterRegex},
                          settings.filterExclude);
    FilterBar1->SetMarksAndMatches(settings.filterMarksAndMatches);
    // A stored zero or negative height becomes 1, so the pane is never restored with no height.
    filterPaneHeight_ = std::max(1, settings.filterPaneHeight);
}

// The counterpart of ApplySettings: every value is read back from the widgets and state_ as they
// stand now, and font keys are always filled, never left empty.
Settings TForm1::CollectSettings() const {
    Settings settings;
    settings.openDialogFilter = state_.OpenDialogFilter;
    settings.formStyle = mnuFormStyle->isChecked();
    settings.editor = state_.Editor;
    settings.interval = int(Timer1->Interval());
    settings.width = width();
    settings.height = height();
    settings.top = y();
    settings.left = x();
    settings.fileNameMyFormat = state_.FileNameMyFormat;
    settings.scrollBar = state_.ScrollBarMode;
    settings.statusBar = state_.ShowStatusBar;
    settings.cursorPositionLast = state_.CursorPositionLast;
    settings.delDialog = state_.DelDialog;
    const int dpi = Memo1->logicalDpiY();
    const QFont font = Memo1->Font();
    settings.fontStyle = FontStyleBits(font);
    settings.fontColor = ColorValue(Memo1->TextColor());
    settings.fontHeight = FontHeight(font, dpi);
    settings.fontName = font.family();
    settings.fontSize = FontSize(font, dpi);
    // Each of the History::Size slots is copied in list order.
    for (int k = 0; k < History::Size; ++k) settings.history[k] = state_.History[k];
    settings.highlightEnabled = Memo1->HighlightEnabled();
    settings.highlightRules = Memo1->HighlightRules();
    settings.instant = state_.Instant;
    settings.encoding = state_.Encoding;
    settings.changeMarks = state_.ChangeMarks;
    settings.ansiColours = state_.AnsiColours;
    settings.lineNumbers = Memo1->LineNumbers();
    settings.titleFileName = state_.TitleFileName;
    settings.bookmarks = state_.SavedBookmarks;
    const FindQuery filter = FilterBar1->Query();
    settings.filterText = filter.needle;
    settings.filterMatchCase = filter.matchCase;
    settings.filterRegex = filter.regex;
    settings.filterExclude = FilterBar1->Exclude();
    settings.filterMarksAndMatches = FilterBar1->MarksAndMatches();
    // While the pane is hidden its own height is not saved; filterPaneHeight_ holds the height it
    // will open with.
    settings.filterPaneHeight = FilterPane1->isVisible() ? FilterPane1->height() : filterPaneHeight_;
    return settings;
}

// Restoring and saving every setting and the recent-files list, key by key in the settings
// file's order.
#include "Rezuraz_uded.h"

#include "FontSettings.h"
#include "TextHelpers.h"
#include "WindowPlacement.h"
#include "PollTimer.h"
#include "ProfileFile.h"
#include "FileActions.h"
#include "SettingsLocation.h"
#include "TextView.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStatusBar>

namespace {

const QString File = QStringLiteral("File");
const QString Form = QStringLiteral("Form");
const QString Font = QStringLiteral("Font");

QString HistoryKey(int k) {
    return QStringLiteral("History") + ZeroPad(k, 2);
}

QList<QRect> AvailableScreens() {
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) areas.append(screen->availableGeometry());
    return areas;
}

}  // namespace

void TForm1::IniRead() {
    const ProfileFile ini = ProfileFile::Load(startup_.SettingsPath);
    state_.OpenDialogFilter = ini.ReadString(File, QStringLiteral("OpenDialogFilter"), QString());
    mnuFormStyle->setChecked(ini.ReadBool(Form, QStringLiteral("FormStyle"), true));
    SetStayOnTop(mnuFormStyle->isChecked());
    state_.Editor = ini.ReadString(File, QStringLiteral("Editor"), QString());
    Timer1->SetInterval(quint32(ini.ReadInteger(File, QStringLiteral("Interval"), 500)));

    const int width = ini.ReadInteger(Form, QStringLiteral("Width"), 600);
    const int height = ini.ReadInteger(Form, QStringLiteral("Height"), 200);
    const int top = ini.ReadInteger(Form, QStringLiteral("Top"), 16);
    const int left = ini.ReadInteger(Form, QStringLiteral("Left"), 20);
    const QRect bounds = PlaceOnScreen(QRect(left, top, width, height), AvailableScreens());
    move(bounds.topLeft());
    resize(bounds.size());

    state_.FileNameMyFormat = ini.ReadBool(Form, QStringLiteral("FileNameMyFormat"), false);
    mnuFileNameMyFormat->setChecked(state_.FileNameMyFormat);
    state_.ScrollBarMode = ini.ReadInteger(Form, QStringLiteral("ScrollBar"), 3);
    state_.ShowStatusBar = ini.ReadBool(Form, QStringLiteral("StatusBar"), true);
    statusBar()->setVisible(state_.ShowStatusBar);
    mnuStatusBar->setChecked(state_.ShowStatusBar);
    ScrollBarSetting();
    state_.CursorPositionLast = ini.ReadBool(Form, QStringLiteral("CursorPositionLast"), true);
    mnuCursorPositionLast->setChecked(state_.CursorPositionLast);
    state_.DelDialog = ini.ReadBool(Form, QStringLiteral("DelDialog"), true);
    mnuDelDialog->setChecked(state_.DelDialog);

    // Each default is the view's font as the keys before it have left it.
    const int dpi = Memo1->logicalDpiY();
    QFont font = Memo1->Font();
    ApplyFontStyleBits(font, ini.ReadInteger(Font, QStringLiteral("FontStyle"), FontStyleBits(font)));
    Memo1->SetFont(font);
    Memo1->SetTextColor(ColorFromValue(ini.ReadInteger(Font, QStringLiteral("FontColor"), ColorValue(Memo1->TextColor()))));
    ApplyFontHeight(font, ini.ReadInteger(Font, QStringLiteral("FontHeight"), FontHeight(font, dpi)));
    Memo1->SetFont(font);
    const QString family = ini.ReadString(Font, QStringLiteral("FontName"), font.family());
    if (!family.trimmed().isEmpty()) font.setFamily(family);
    Memo1->SetFont(font);
    ApplyFontSize(font, ini.ReadInteger(Font, QStringLiteral("FontSize"), FontSize(font, dpi)), dpi);
    Memo1->SetFont(font);

    std::array<QString, History::Size> stored;
    for (int k = 0; k < History::Size; ++k) stored[k] = ini.ReadString(File, HistoryKey(k), QString());
    state_.History.LoadCompacted(stored);
}

void TForm1::IniWrite() {
    ProfileFile ini = ProfileFile::Load(startup_.SettingsPath);
    ini.WriteString(File, QStringLiteral("OpenDialogFilter"), state_.OpenDialogFilter);
    ini.WriteBool(Form, QStringLiteral("FormStyle"), mnuFormStyle->isChecked());
    ini.WriteString(File, QStringLiteral("Editor"), Quote(state_.Editor));
    ini.WriteInteger(File, QStringLiteral("Interval"), int(Timer1->Interval()));
    ini.WriteInteger(Form, QStringLiteral("Width"), width());
    ini.WriteInteger(Form, QStringLiteral("Height"), height());
    ini.WriteInteger(Form, QStringLiteral("Top"), y());
    ini.WriteInteger(Form, QStringLiteral("Left"), x());
    ini.WriteBool(Form, QStringLiteral("FileNameMyFormat"), state_.FileNameMyFormat);
    ini.WriteInteger(Form, QStringLiteral("ScrollBar"), state_.ScrollBarMode);
    ini.WriteBool(Form, QStringLiteral("StatusBar"), state_.ShowStatusBar);
    ini.WriteBool(Form, QStringLiteral("CursorPositionLast"), state_.CursorPositionLast);
    ini.WriteBool(Form, QStringLiteral("DelDialog"), state_.DelDialog);
    const int dpi = Memo1->logicalDpiY();
    const QFont font = Memo1->Font();
    ini.WriteInteger(Font, QStringLiteral("FontStyle"), FontStyleBits(font));
    ini.WriteInteger(Font, QStringLiteral("FontColor"), ColorValue(Memo1->TextColor()));
    ini.WriteInteger(Font, QStringLiteral("FontHeight"), FontHeight(font, dpi));
    ini.WriteString(Font, QStringLiteral("FontName"), font.family());
    ini.WriteInteger(Font, QStringLiteral("FontSize"), FontSize(font, dpi));
    for (int k = 0; k < History::Size; ++k) ini.WriteString(File, HistoryKey(k), Quote(state_.History[k]));
    EnsureFolderFor(startup_.SettingsPath);
    SaveProfileFile(ini, startup_.SettingsPath);
}

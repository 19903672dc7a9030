/*
 * Builds each text the user sees from fixed wording plus the values it is given: paths go through
 * PathForDisplay, errno values through SystemErrorText, and numbers are put in with QString::arg.
 * The functions keep no state and share only the LineBreak constant. Where a text takes more than
 * one value, the order of the arg calls, or the numbering in a multi-argument arg, decides which
 * placeholder each value fills. A wording that is edited must keep its placeholder numbers.
 */
#include "Messages.h"

#include "PathCodec.h"
#include "SystemErrorText.h"
#include "VersionInfo.h"

#include <QLocale>

namespace {

// Shown where the original drew its line break; a Linux message box breaks lines at LF.
const QString LineBreak = QStringLiteral("\n");

}  // namespace

// The two-argument arg fills %1 and %2 in one pass, so a path or system message that itself holds
// "%2" is put in as it is and not replaced again.
QString FileOpenErrorText(const QString& path, int errorNumber) {
    return QStringLiteral("ファイル %1 を開けません: %2").arg(PathForDisplay(path), SystemErrorText(errorNumber));
}

QString ReadFailedText(const QString& path, const QString& reason) {
    return QStringLiteral("ファイル %1 を読めません: %2").arg(PathForDisplay(path), reason);
}

QString TooLargeErrorText() {
    return QStringLiteral("文字列の大きさがメモの制限を越えました");
}

QString MissingFileErrorText() {
    return QStringLiteral("日付に変換できない値が渡されました");
}

QString NotAnIntegerText(const QString& text) {
    return QStringLiteral("'%1' は整数ではありません").arg(text);
}

QString StartErrorText(const QString& program, int errorNumber) {
    return QStringLiteral("%1 を起動できません: %2").arg(PathForDisplay(program), SystemErrorText(errorNumber));
}

QString DeleteErrorText(const QString& path, int errorNumber) {
    return QStringLiteral("ファイル %1 を削除できません: %2").arg(PathForDisplay(path), SystemErrorText(errorNumber));
}

QString WriteErrorText(const QString& path) {
    return QStringLiteral("%1 に書き込めません").arg(PathForDisplay(path));
}

QString HelpOpenErrorText(const QString& path) {
    return QStringLiteral("%1 を開くプログラムを起動できません").arg(PathForDisplay(path));
}

QString HelpMissingText(const QString& path) {
    return u'"' + PathForDisplay(path) + QStringLiteral("\" is nothing.");
}

QString UnknownErrorText() {
    return QStringLiteral("原因不明のエラーが発生しました");
}

// The question and the quoted path go on separate lines through LineBreak.
QString DeleteQuestionText(const QString& path) {
    return QStringLiteral("監視対象ファイルを削除してよいですか？　") + LineBreak + u'"' + PathForDisplay(path) + u'"';
}

QString VersionText() {
    return QStringLiteral("\"Kelmora.exe\" for WindowsXP Version ") + QString::fromUtf16(VersionInfo::VersionText) +
           LineBreak + QString::fromUtf16(VersionInfo::FileDescription);
}

QString OpenTargetTitle() {
    return QStringLiteral("監視するテキストファイルを選びます");
}

QString EditorChoiceTitle() {
    return QStringLiteral("監視するテキストファイルを開くエディタを設定します");
}

QString EditorChoiceFilter() {
    return QStringLiteral("実行ファイル（*.exe）|*.exe|すべてのファイル（*.*）|*.*");
}

QString FilterBoxCaption() {
    return QStringLiteral("ファイルを開く際のフィルタ設定");
}

QString FilterBoxPrompt() {
    return QStringLiteral("複数指定時はセミコロン(;)で区切ってください。例)*.dat;*.lst");
}

QString GoToLineCaption() {
    return QStringLiteral("行へ移動");
}

// lines is the top of the range shown: 500 gives "行番号 (1 - 500):".
QString GoToLinePrompt(qint64 lines) {
    return QStringLiteral("行番号 (1 - %1):").arg(lines);
}

QString IntervalBoxCaption() {
    return QStringLiteral("監視タイマー設定");
}

QString IntervalBoxPrompt() {
    return QStringLiteral("ms(1/1000秒)単位で指定してください");
}

// A negative percent means the size is not known yet and gives the bare word with no figure, while
// 0 still shows "0%".
QString LoadProgressText(int percent) {
    if (percent < 0) return QStringLiteral("読込中");
    return QStringLiteral("読込中 %1%").arg(percent);
}

QString FollowPausedText(qint64 newLines) {
    return QStringLiteral("追従を一時停止中: 新しい行 %1 (Ctrl+End で再開)").arg(newLines);
}

QString CopyProgressText(int percent) {
    return QStringLiteral("コピー中 %1%（Esc で中止）").arg(percent);
}

QString CopyCancelledText() {
    return QStringLiteral("コピーを中止しました");
}

QString CopyStaleText() {
    return QStringLiteral(
        "ファイルが書き換えられたため、コピーしませんでした。読み込み直した内容をもう一度コピーしてください");
}

QString CopyTooLargeText() {
    return QStringLiteral("選択範囲が大きすぎるため、コピーしませんでした");
}

QString EmptyPatternText() {
    return QStringLiteral("パターンが空です");
}

QString PatternTooLongText() {
    return QStringLiteral("パターンが長すぎて保存できません");
}

// offset comes in UTF-16 units counted from 0 and is shown counted from 1, so offset 0 reads as
// the 1st character. The first arg fills %1 and the second fills %2.
QString BadPatternText(const QString& reason, qsizetype offset) {
    return QStringLiteral("正規表現が正しくありません（%1 文字目）: %2").arg(offset + 1).arg(reason);
}

QString RuleCutText() {
    return QStringLiteral("重すぎるため、行の途中で照合を打ち切りました");
}

// Only a positive gaveUpLines gives the "at least" wording. For example, count 12 with 3 lines
// given up reads "12 件以上（3 行で照合を打ち切り）", while 0 gives the plain "12 件".
QString FindCountText(qint64 count, qint64 gaveUpLines) {
    if (gaveUpLines > 0) return QStringLiteral("%1 件以上（%2 行で照合を打ち切り）").arg(count).arg(gaveUpLines);
    return QStringLiteral("%1 件").arg(count);
}

QString FindCountingText(int percent) {
    return QStringLiteral("数えています %1%").arg(percent);
}

QString FindSearchingText(int percent) {
    if (percent < 0) return QStringLiteral("検索中");
    return QStringLiteral("検索中 %1%").arg(percent);
}

QString FindWrappedText(bool forward) {
    return forward ? QStringLiteral("末尾まで検索したので、先頭から続けました")
                   : QStringLiteral("先頭まで検索したので、末尾から続けました");
}

QString FindNotFoundText() {
    return QStringLiteral("見つかりません");
}

// Unlike BadPatternText, position is printed as given, so the caller must already count it from 1.
QString FindBadRegexText(const QString& reason, qint64 position) {
    return QStringLiteral("正規表現の誤り（%1 文字目）: %2").arg(position).arg(reason);
}

QString FindFailedText(const QString& reason) {
    return QStringLiteral("検索できませんでした: %1").arg(reason);
}

QString FindNoMemoryText() {
    return QStringLiteral("メモリが足りません");
}

QString UnpackProgressText(int percent) {
    if (percent < 0) return QStringLiteral("展開中");
    return QStringLiteral("展開中 %1%").arg(percent);
}

// The multi-argument arg maps path to %1 and reason to %2 by number, not by where they stand in
// the wording.
QString ArchiveEndedEarlyText(const QString& path, const QString& reason) {
    // The reason first: a narrow status bar cuts the end, and the path is shown beside it anyway.
    return QStringLiteral("圧縮ファイルが途中で終わっています（%2）: %1。展開できたところまでを表示しています")
        .arg(PathForDisplay(path), reason);
}

QString ArchiveTruncatedReason() {
    return QStringLiteral("データが途中で切れています");
}

QString ArchiveCorruptReason() {
    return QStringLiteral("データが壊れています");
}

QString ArchiveTooDemandingReason() {
    return QStringLiteral("展開に必要なメモリが大きすぎます");
}

QString ArchiveNoRoomText(const QString& folder) {
    return QStringLiteral("一時フォルダ %1 の空き容量が足りません").arg(PathForDisplay(folder));
}

QString UnpackFailedText(const QString& path, const QString& reason) {
    return QStringLiteral("圧縮ファイル %1 を展開できません: %2").arg(PathForDisplay(path), reason);
}

QString ScratchFileErrorText(const QString& folder, int errorNumber) {
    return QStringLiteral("一時ファイルを %1 に作れません: %2")
        .arg(PathForDisplay(folder), SystemErrorText(errorNumber));
}

// The caption starts with a blank, which gives the space after the dash. With an empty name the
// title is the caption alone, leading blank included.
QString WindowTitleText(const QString& fileName) {
    const QString caption = QStringLiteral(" K e l m o r a");
    // The em dash between the document and the program, as KDE's and Qt's own titles have it.
    return fileName.isEmpty() ? caption : fileName + QStringLiteral(" \u2014") + caption;
}

// This is a prefix test, so "wayland-egl" and other names that start with "wayland" count as
// Wayland, and "xcb" gives an empty string.
QString StayOnTopToolTip(const QString& platformName) {
    if (!platformName.startsWith(QLatin1String("wayland"))) return QString();
    return QStringLiteral(
        "Wayland では、ウィンドウを手前に保つかどうかはコンポジタが決めます。"
        "GNOME: Alt+Space のメニューの「常に最前面に表示」。"
        "KDE: Alt+F3 の「その他の操作」>「常に手前に表示」。");
}

QString FilterCountText(qint64 lines, bool complete) {
    // The C locale is used so that the digits do not depend on the user's locale. complete only
    // decides whether the trailing ellipsis is added.
    const QString number = QLocale::c().toString(lines);
    return complete ? QStringLiteral("%1 行").arg(number) : QStringLiteral("%1 行…").arg(number);
}

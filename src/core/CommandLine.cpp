/*
 * Turns the arguments after the program name into a CommandLine, and gives the texts printed for
 * --help and --version.
 */
#include "CommandLine.h"

#include "VersionInfo.h"

CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine line;
    if (arguments.isEmpty()) return line;
    const QString& first = arguments.constFirst();
    // Only the first argument decides; an option further on is ignored like any other extra
    // argument.
    if (first == u"--help") {
        line.action = CommandLine::Action::Help;
    } else if (first == u"--version") {
        line.action = CommandLine::Action::Version;
    } else if (first == u"--") {
        // A lone "--" leaves no file, the same as no argument at all.
        if (arguments.size() > 1) line.file = arguments[1];
    } else {
        line.file = first;
    }
    return line;
}

QString UsageText() {
    return QStringLiteral(
        "使い方: kelmora [ファイル]\n"
        "       kelmora -- ファイル\n"
        "\n"
        "テキストファイルを表示し、変更されるたびに読み込み直します。\n"
        "ファイルを省略すると、最後に監視していたファイルを開きます。\n"
        "\n"
        "  --help     この説明を表示して終了します\n"
        "  --version  バージョンを表示して終了します\n"
        "  --         これ以降をオプションとして扱いません\n");
}

QString VersionLine() {
    return QStringLiteral("Kelmora %1\n").arg(QString::fromUtf16(VersionInfo::FileVersion));
}

#include "WindowFixture.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// The keys in the README's "## Keys" table: the first and third cell of each row, a cell of
// several keys ("F3, Shift+F3") split at its commas.
QStringList ReadmeKeys(const QString& readme) {
    QStringList keys;
    bool inKeys = false;
    for (const QString& line : readme.split(u'\n')) {
        if (line.startsWith(QLatin1String("## "))) inKeys = line.trimmed() == QLatin1String("## Keys");
        if (!inKeys || !line.startsWith(u'|')) continue;
        const QStringList cells = line.split(u'|');
        for (int column : {1, 3}) {
            if (column >= cells.size()) continue;
            const QString cell = cells[column].trimmed();
            if (cell.isEmpty() || cell == QLatin1String("key") || cell.startsWith(QLatin1String("---"))) continue;
            for (const QString& key : cell.split(u',')) keys.append(key.trimmed());
        }
    }
    return keys;
}

QString ReadText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

}  // namespace

// The help text the help command opens, beside the built program where the command looks for
// it, names every key the README's table lists: a key added to the one and not to the other fails.
TEST_F(WindowTest, HelpTextNamesEveryKeyOfTheReadme) {
    const QStringList keys = ReadmeKeys(ReadText(QStringLiteral(KELMORA_SOURCE_DIR "/README.md")));
    ASSERT_GE(keys.size(), 20) << "the README's keys table was not found";
    StartupArguments startup{{}, dir.path(), SettingsPath(), QStringLiteral(KELMORA_PROGRAM_DIR "/")};
    form = std::make_unique<TForm1>(startup, FakeDialogs());
    const QString help = ReadText(form->HelpPath());
    ASSERT_FALSE(help.isEmpty()) << "no help text at " << form->HelpPath().toStdString();
    for (const QString& key : keys) {
        // A key stands alone: "F2" is not found inside "Ctrl+F2" or "F20", "/" not inside a path.
        const QRegularExpression alone(QStringLiteral("(?<![\\w+/])") + QRegularExpression::escape(key) +
                                       QStringLiteral("(?![\\w+/])"));
        EXPECT_TRUE(help.contains(alone)) << "the help text does not name " << key.toStdString();
    }
}

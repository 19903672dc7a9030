// The program entry: the application object, its title, the window, the message loop.
#include "CommandLine.h"
#include "FreedHeap.h"
#include "FullPath.h"
#include "KelmoraApplication.h"
#include "PathCodec.h"
#include "PathParts.h"
#include "Rezuraz_uded.h"
#include "ScratchFiles.h"
#include "SettingsLocation.h"
#include "TerminationSignals.h"

#include <QIcon>

#include <unistd.h>
#include <climits>
#include <cstdio>

namespace {

QStringList ArgumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments.append(PathFromBytes(QByteArray(argv[i])));
    return arguments;
}

QString ExecutablePath() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    return length > 0 ? PathFromBytes(QByteArray(buffer, int(length))) : QString();
}

}  // namespace

int main(int argc, char** argv) {
    // Answered before any display is opened, so they work on a console without one.
    const CommandLine asked = ParseCommandLine(ArgumentsOf(argc, argv));
    if (asked.action != CommandLine::Action::Watch) {
        const QString text = asked.action == CommandLine::Action::Help ? UsageText() : VersionLine();
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }

    KeepFreedHeap();
    KelmoraApplication app(argc, argv);
    // The icon lives in the window library, which the linker would otherwise leave out.
    Q_INIT_RESOURCE(kelmora);
    app.setWindowIcon(QIcon(QStringLiteral(":/kelmora.svg")));
    // Qt has taken its own options (-platform, -display, ...) out of argv by now.
    const CommandLine line = ParseCommandLine(ArgumentsOf(argc, argv));

    const QString executable = ExecutablePath();
    StartupArguments startup;
    if (line.file) startup.arguments.append(*line.file);
    startup.currentDir = CurrentDirectory();
    startup.settingsPath = SettingsFilePath(executable);
    startup.programDir = FolderPart(executable);

    // A run that was killed left its archives' unpacked texts behind; those of running windows stay.
    RemoveLeftoverScratchFiles(ScratchFolder());
    TForm1 form(startup, Dialogs::Real());
    OnTerminationSignals(&form, Guarded([&form] { form.close(); }));
    form.show();
    return app.exec();
}

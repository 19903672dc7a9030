#include "KelmoraApplication.h"

#include "Errors.h"
#include "Messages.h"

#include <QEvent>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QTranslator>

namespace {

// On by default for warnings: reaching the last guard is a fault to report, not a diagnostic.
Q_LOGGING_CATEGORY(UnguardedLog, "kelmora.errors", QtWarningMsg)

void ShowErrorBox(const QString& text) {
    QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Kelmora"), text);
}

ErrorSink& Sink() {
    static ErrorSink sink = ShowErrorBox;
    return sink;
}

}  // namespace

KelmoraApplication::KelmoraApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The name only; a display name would be appended to the window's own caption.
    setApplicationName(QStringLiteral("Kelmora"));
    // The interface is Japanese, so Qt's own dialogs (buttons, the file dialog) speak it too.
    auto* translator = new QTranslator(this);
    if (translator->load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        installTranslator(translator);
    }
}

bool KelmoraApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ReportUnguardedError(receiver, event, error);
    } catch (...) {
        qCWarning(UnguardedLog, "a failure of unknown kind escaped a handler to the event dispatch");
        ReportUnknownError();
    }
    return true;
}

void ReportUnguardedError(const QObject* receiver, const QEvent* event, const std::exception& error) {
    qCWarning(UnguardedLog, "a failure escaped a handler to the event dispatch (receiver %s, event type %d): %s",
              receiver ? receiver->metaObject()->className() : "none", event ? int(event->type()) : 0, error.what());
    ReportError(error);
}

void ReportUnknownError() {
    Sink()(ErrorBoxText(UnknownErrorText()));
}

void ReportError(const std::exception& error) {
    const auto* own = dynamic_cast<const KelmoraError*>(&error);
    const QString message = own ? own->Message() : QString::fromLocal8Bit(error.what());
    Sink()(ErrorBoxText(message));
}

ErrorSink SetErrorSink(ErrorSink sink) {
    ErrorSink previous = std::move(Sink());
    Sink() = std::move(sink);
    return previous;
}

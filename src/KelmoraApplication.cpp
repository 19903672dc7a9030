#include "KelmoraApplication.h"

#include "Dialogs.h"
#include "Errors.h"
#include "Messages.h"

#include <QEvent>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QMessageBox>
#include <QTranslator>

namespace {

// On by default for warnings: reaching the last guard is a fault to report, not a diagnostic.
Q_LOGGING_CATEGORY(UnguardedLog, "kelmora.errors", QtWarningMsg)

ErrorSink& Sink() {
    static ErrorSink sink = ShowErrorBox;
    return sink;
}

}  // namespace

QWidget* ErrorBoxOwner() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    QWidget* hidden = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!qobject_cast<QMainWindow*>(widget)) continue;
        if (widget->isVisible()) return widget;
        if (!hidden) hidden = widget;
    }
    return hidden;
}

void ShowErrorBox(const QString& text) {
    // Not the active window: while another program's window is active there is none, and a box
    // of no window's may open beneath the program's own window that stays on top.
    QWidget* owner = ErrorBoxOwner();
    const FocusReturn focus(owner);
    QMessageBox::critical(owner, QStringLiteral("Kelmora"), text);
}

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

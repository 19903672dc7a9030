#include "ui/CentralHandler.h"

#include "platform/Errors.h"

#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

namespace {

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
        ReportError(error);
    }
    return true;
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

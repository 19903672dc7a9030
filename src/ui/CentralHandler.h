#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>

// The application object: its event dispatch is the one place where a failure that ended a
// handler is caught and shown; the loop then goes on with whatever state had been reached.
class KelmoraApplication : public QApplication {
public:
    KelmoraApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Shows a failure as the central handler does: the error box with the message and its full stop.
void ReportError(const std::exception& error);

// Where ReportError's text goes; by default a critical message box captioned "Kelmora".
// Tests put a collector here. Returns the previous sink.
using ErrorSink = std::function<void(const QString& text)>;
ErrorSink SetErrorSink(ErrorSink sink);

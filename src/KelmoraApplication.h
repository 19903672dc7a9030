#pragma once

#include <QApplication>
#include <QString>

#include <concepts>
#include <exception>
#include <functional>
#include <utility>

class QEvent;
class QWidget;

// The application object. Every handler is guarded where it is connected (Guarded below), so a
// failure never travels through Qt's code, which is built without exception support; the event
// dispatch only catches what a handler connected without its guard let escape.
class KelmoraApplication : public QApplication {
public:
    KelmoraApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Shows a failure as the central handler does: the error box with the message and its full stop.
void ReportError(const std::exception& error);

// Shows a failure that carries no message of its own (not a std::exception) by the same rules.
void ReportUnknownError();

// The last guard's report, for a failure that reached the event dispatch: it is shown as any
// other, and a warning in the logging category "kelmora.errors" names the receiver and the event,
// since a handler connected without its guard is a fault of the program.
void ReportUnguardedError(const QObject* receiver, const QEvent* event, const std::exception& error);

// Runs call now; a failure it raises ends it and is shown by the central handler's rules. For
// handlers Qt calls through a virtual function (events such as a drop) rather than a connect.
template <typename Call>
void RunGuarded(Call&& call) {
    try {
        std::forward<Call>(call)();
    } catch (const std::exception& error) {
        ReportError(error);
    } catch (...) {
        ReportUnknownError();
    }
}

// A handler to connect in place of handler: it takes the signal's arguments that handler takes
// and runs it under RunGuarded, so no exception leaves the slot. Costs one call more.
template <typename Handler>
auto Guarded(Handler handler) {
    return [handler = std::move(handler)]<typename... Args>(
        Args && ... args) requires std::invocable<const Handler&, Args&&...> {
        RunGuarded([&] { std::invoke(handler, std::forward<Args>(args)...); });
    };
}

// The guarded form of a member handler taking no arguments, run on object.
template <typename Object>
auto Guarded(Object* object, void (Object::*handler)()) {
    return Guarded([object, handler] { (object->*handler)(); });
}

// The window an error box belongs to: the modal dialog in front, if any (a box beneath it could not
// be reached), else the main window, shown or not; nullptr when there is none.
QWidget* ErrorBoxOwner();

// The default sink: a critical message box captioned "Kelmora" showing text, a child of
// ErrorBoxOwner's, so the window manager keeps it above that window; the focus goes back where it
// was in that window when it closes. Returns when the box is closed.
void ShowErrorBox(const QString& text);

// Where ReportError's text goes; by default ShowErrorBox. Tests put a collector here. Returns the
// previous sink.
using ErrorSink = std::function<void(const QString& text)>;
ErrorSink SetErrorSink(ErrorSink sink);

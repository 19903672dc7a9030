#pragma once

#include <QString>
#include <stdexcept>

// The one kind of failure the program raises. It ends the current handler and reaches the
// application's central handler, which shows Message() to the user.
class KelmoraError : public std::runtime_error {
public:
    // errorNumber: the errno of the failed system call behind it, 0 when there is none.
    explicit KelmoraError(const QString& message, int errorNumber = 0);

    // The text for the user, as raised (the central handler adds the full stop).
    const QString& Message() const noexcept { return message_; }
    // The errno behind the failure, or 0.
    int ErrorNumber() const noexcept { return errorNumber_; }

private:
    QString message_;
    int errorNumber_;
};

// The message box text of the central handler: Message with a full stop appended when its last
// character sorts after "." (so Japanese texts gain one).
QString ErrorBoxText(const QString& message);

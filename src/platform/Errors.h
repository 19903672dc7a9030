#pragma once

#include <QString>
#include <stdexcept>

// The one kind of failure the program raises. It ends the current handler and reaches the
// application's central handler, which shows Message() to the user.
class KelmoraError : public std::runtime_error {
public:
    explicit KelmoraError(const QString& message);

    // The text for the user, as raised (the central handler adds the full stop).
    const QString& Message() const noexcept { return message_; }

private:
    QString message_;
};

// "<what> <path>: <system reason>" for a failed system call; errno is read by the caller.
QString SystemErrorText(const QString& what, const QString& path, int errorNumber);

// The message box text of the central handler: Message with a full stop appended when its last
// character sorts after "." (so Japanese texts gain one).
QString ErrorBoxText(const QString& message);

/*
 * Builds error texts: a failed system call with its strerror reason, and the central handler's
 * message box text.
 */
#include "platform/Errors.h"

#include <cstring>

KelmoraError::KelmoraError(const QString& message, int errorNumber)
    : std::runtime_error(message.toStdString()), message_(message), errorNumber_(errorNumber) {}

QString SystemErrorText(const QString& what, const QString& path, int errorNumber) {
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errorNumber)));
}

QString ErrorBoxText(const QString& message) {
    // "failed" becomes "failed."; "done." and "ok!" stay as they are, since neither '.' nor '!'
    // sorts after '.'.
    if (!message.isEmpty() && message.back() > QChar(u'.')) return message + u'.';
    return message;
}

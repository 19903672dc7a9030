/*
 * Builds the exception's what() text from the message, and adds the full stop the central handler
 * shows.
 */
#include "Errors.h"

KelmoraError::KelmoraError(const QString& message, int errorNumber)
    : std::runtime_error(message.toStdString()), message_(message), errorNumber_(errorNumber) {}

QString ErrorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back() > QChar(u'.')) return message + u'.';
    return message;
}

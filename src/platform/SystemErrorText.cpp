/*
 * Turns an errno value into the system's message as a QString.
 */
#include "SystemErrorText.h"

#include <cstring>

QString SystemErrorText(int errorNumber) {
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

#pragma once

#include <QByteArray>
#include <QString>

// The text of a failure to open path for the given errno.
QString FileOpenErrorText(const QString& path, int errorNumber);

// The error text of a text too large for the view.
QString TooLargeErrorText();

#pragma once

#include <QByteArray>
#include <QString>

// Reads the whole regular file at path in one pass and closes it. Anything that is not a regular
// file (FIFO, socket, device) is refused without reading, and opening never blocks.
// Throws KelmoraError naming the path and the system's reason when the file cannot be opened or
// read, and "文字列の大きさがメモの制限を越えました" when it is larger than maxBytes.
QByteArray ReadWholeFile(const QString& path, qint64 maxBytes);

// The text of a failure to open path for the given errno.
QString FileOpenErrorText(const QString& path, int errorNumber);

// The error text of a text too large for the view.
QString TooLargeErrorText();

#pragma once

#include <QByteArray>
#include <QString>

// Linux file names are bytes, not text. Paths travel through the program as QString, with every
// byte that is not part of valid UTF-8 kept as the lone surrogate U+DC00 + byte (the
// "surrogateescape" idea), so any name survives the round trip to the file system unchanged.

// Bytes from the file system or the command line to a path.
QString PathFromBytes(const QByteArray& bytes);

// A path back to the exact bytes it came from.
QByteArray PathToBytes(const QString& path);

// The path as a person reads it: escaped bytes shown as U+FFFD.
QString PathForDisplay(const QString& path);

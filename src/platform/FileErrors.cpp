/*
 * Builds the Japanese texts shown to the user for a file that cannot be opened, with its display
 * path and strerror reason, and for a text too large.
 */
#include "platform/FileErrors.h"

#include "platform/PathCodec.h"

#include <cstring>

QString FileOpenErrorText(const QString& path, int errorNumber) {
    return QStringLiteral("ファイル %1 を開けません: %2")
        .arg(PathForDisplay(path), QString::fromLocal8Bit(std::strerror(errorNumber)));
}

QString TooLargeErrorText() {
    return QStringLiteral("文字列の大きさがメモの制限を越えました");
}

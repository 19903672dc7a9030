#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Ends the run with an abort, which libFuzzer records as a crash and saves the input for, after
// saying which property broke and on what. Never returns.
[[noreturn]] inline void FuzzFailure(const char* property, const QString& detail = {}) {
    std::fprintf(stderr, "fuzz property broken: %s\n", property);
    if (!detail.isEmpty()) std::fprintf(stderr, "  %s\n", detail.toUtf8().constData());
    std::abort();
}

// FuzzFailure(property) unless holds. Constant time.
inline void Require(bool holds, const char* property) {
    if (!holds) FuzzFailure(property);
}

// The fuzzer's buffer as a QByteArray without a copy, so that a read past its end lands outside
// the allocation and AddressSanitizer sees it. Valid while the buffer is.
inline QByteArray InputBytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// A string shown with its UTF-16 units in hexadecimal, for failure reports on invisible text.
inline QString Units(const QString& s) {
    QString out;
    for (QChar c : s) out += QString::number(c.unicode(), 16).rightJustified(4, u'0') + u' ';
    return out.left(400);
}

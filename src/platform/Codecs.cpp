/*
 * Returns the first of three CP932 names that Qt's converters accept as a stateless decoder,
 * otherwise an invalid decoder.
 */
#include "Codecs.h"

QStringDecoder Cp932Decoder() {
    for (const char* name : {"windows-31j", "CP932", "Shift_JIS"}) {
        QStringDecoder decoder(name, QStringDecoder::Flag::Stateless);
        if (decoder.isValid()) return decoder;
    }
    return QStringDecoder("windows-31j", QStringDecoder::Flag::Stateless);
}

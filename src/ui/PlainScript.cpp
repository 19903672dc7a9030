/*
 * Scans text one UTF-16 unit at a time and returns false at the first unit that may need shaping:
 * a surrogate, a combining mark or format character, or a script outside a short list.
 */
#include "PlainScript.h"

#include <QChar>

bool DrawsWithoutShaping(QStringView text) {
    for (const QChar c : text) {
        // ASCII, Latin-1 and the Latin extensions before the combining marks at U+0300.
        if (c.unicode() < 0x0300) continue;
        // A surrogate half means a character beyond the Basic Multilingual Plane, such as an
        // emoji; neither half of the pair is looked at further.
        if (c.isSurrogate()) return false;
        switch (c.category()) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Other_Format: return false;
        default: break;
        }
        // Common script covers symbols, digits and punctuation above U+0300, so those pass too.
        switch (c.script()) {
        case QChar::Script_Common:
        case QChar::Script_Latin:
        case QChar::Script_Greek:
        case QChar::Script_Cyrillic:
        case QChar::Script_Han:
        case QChar::Script_Hiragana:
        case QChar::Script_Katakana: break;
        default: return false;
        }
    }
    return true;
}

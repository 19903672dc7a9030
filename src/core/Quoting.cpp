/*
 * Dequote peels enclosing quote pairs repeatedly, so Quote never doubles them: ""a"" becomes "a".
 */
#include "Quoting.h"

QString Dequote(const QString& s) {
    QString out = s;
    while (out.size() > 1 && out.front() == u'"' && out.back() == u'"') out = out.mid(1, out.size() - 2);
    return out;
}

QString Quote(const QString& s) {
    return u'"' + Dequote(s) + u'"';
}

/*
 * Builds the window's font on a family name that many systems lack, after once mapping that name
 * and related ones to installed Gothic families.
 */
#include "DesignedFont.h"

#include <QStringList>

namespace {

const QString DesignedFamily = QStringLiteral("ＭＳ Ｐゴシック");

void InstallSubstitutes() {
    // The static initialiser runs the substitutions once per process however often the font is
    // built.
    static const bool installed = [] {
        const QStringList gothic{QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                                 QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic")};
        for (const QString& family : {DesignedFamily, QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS PGothic"),
                                      QStringLiteral("MS Gothic")}) {
            QFont::insertSubstitutions(family, gothic);
        }
        return true;
    }();
    (void)installed;
}

}  // namespace

QFont DesignedFont() {
    InstallSubstitutes();
    QFont font(DesignedFamily);
    // A pixel size rather than a point size keeps the height the same at any screen density.
    font.setPixelSize(12);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

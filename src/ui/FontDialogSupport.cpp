/*
 * Helps Qt's font dialog keep a font's weight and slant. NearestStyle picks, from the font
 * database's style names for a family, the one closest to a wanted bold and italic, and
 * SetDialogFont hands the dialog that name. KeepStyleAcrossFamilies watches the dialog's font
 * changes so that a switch of family selects again the style the user had. Its connection shares
 * two heap-held values with the lambda: the last font seen, and a flag that keeps the lambda's own
 * SetDialogFont call from being handled as a user change. ShowColorInSample tints the dialog's
 * sample line edit.
 */
#include "FontDialogSupport.h"

#include <QFontDatabase>
#include <QFontDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPalette>

#include <memory>

namespace {

// Oblique as well as italic: the font database's own italic() knows only italic.
bool Slanted(const QString& family, const QString& style) {
    // The font is built at 12 points only so that its style can be read back.
    return QFontDatabase::font(family, style, 12).style() != QFont::StyleNormal;
}

}  // namespace

QString NearestStyle(const QString& family, bool bold, bool italic) {
    const QStringList styles = QFontDatabase::styles(family);
    if (styles.isEmpty()) return {};
    auto find = [&](bool wantBold, bool wantItalic) -> QString {
        for (const QString& style : styles) {
            // A style counts as bold from DemiBold up and as plain only at exactly Normal, so
            // light or medium styles match neither and are passed over.
            const bool isBold = QFontDatabase::weight(family, style) >= QFont::DemiBold;
            const bool isNormal = QFontDatabase::weight(family, style) == QFont::Normal;
            if (Slanted(family, style) != wantItalic) continue;
            if (wantBold ? isBold : isNormal) return style;
        }
        return {};
    };
    // Tried in order: the wanted weight and slant, then normal weight with the wanted slant, then
    // upright normal. For bold italic on a family with only regular and italic styles, the first
    // try finds nothing and the second returns the italic one.
    for (const auto& [b, i] : {std::pair{bold, italic}, std::pair{false, italic}, std::pair{false, false}}) {
        if (QString style = find(b, i); !style.isEmpty()) return style;
    }
    // No try matched, as for a family whose styles are all light or medium: its first listed
    // style.
    return styles.constFirst();
}

void SetDialogFont(QFontDialog* dialog, const QFont& font) {
    QFont named = font;
    const QString style = NearestStyle(font.family(), font.bold(), font.italic());
    // The dialog matches styles by name only.
    if (!style.isEmpty()) named.setStyleName(style);
    dialog->setCurrentFont(named);
}

void KeepStyleAcrossFamilies(QFontDialog* dialog) {
    // The font the user had before the change the dialog reports.
    auto last = std::make_shared<QFont>(dialog->currentFont());
    // Set around the lambda's own SetDialogFont, so the currentFontChanged that call may emit is
    // ignored rather than handled again.
    auto adjusting = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFontDialog::currentFontChanged, dialog, [dialog, last, adjusting](const QFont& font) {
        if (*adjusting) return;
        const QFont before = *last;
        *last = font;
        // Only a change of family is acted on; a new style picked within the same family is left
        // as the user chose it.
        if (font.family() == before.family()) return;
        const QString wanted = NearestStyle(font.family(), before.bold(), before.italic());
        // Nothing is done when the dialog already shows the nearest style, or when the dialog's
        // pick already has the old weight and slant.
        if (wanted.isEmpty() || wanted == QFontDatabase::styleString(font)) return;
        const bool sameSlant = Slanted(font.family(), wanted) == font.italic();
        const bool sameWeight = (QFontDatabase::weight(font.family(), wanted) >= QFont::DemiBold) == font.bold();
        if (sameSlant && sameWeight) return;
        QFont kept = font;
        kept.setBold(before.bold());
        kept.setItalic(before.italic());
        *adjusting = true;
        SetDialogFont(dialog, kept);
        *adjusting = false;
        *last = dialog->currentFont();
    });
}

void ShowColorInSample(QFontDialog* dialog, const QColor& color) {
    // Qt's dialog has no colour of its own; its sample is the line edit in the sample box.
    for (QGroupBox* box : dialog->findChildren<QGroupBox*>()) {
        // Each line edit in each group box gets the dialog's own palette, so an invalid colour
        // resets the sample rather than keeping an earlier tint.
        for (QLineEdit* sample : box->findChildren<QLineEdit*>()) {
            QPalette palette = dialog->palette();
            if (color.isValid()) palette.setColor(QPalette::Text, color);
            sample->setPalette(palette);
        }
    }
}

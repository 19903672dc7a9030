#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QFontDialog;

// The style of family nearest to bold and italic: the one with both, else the one of the same
// slant and normal weight, else the family's regular (upright, normal weight) style, else its
// first; empty when the font database does not know the family.
QString NearestStyle(const QString& family, bool bold, bool italic);

// Shows font in dialog in the style of its family nearest to its weight and slant (Qt's dialog
// shows the family's first style, often an oblique one, for a style it cannot match by name).
void SetDialogFont(QFontDialog* dialog, const QFont& font);

// When the user picks another family in dialog, the style the user had (regular, say) is kept
// where the new family has it, instead of the first style of the new family that Qt's dialog
// happens to take (an oblique one, for some families).
void KeepStyleAcrossFamilies(QFontDialog* dialog);

// Draws dialog's sample text in color (an invalid colour: the palette's text colour).
void ShowColorInSample(QFontDialog* dialog, const QColor& color);

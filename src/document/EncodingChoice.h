#pragma once

#include "TextCodec.h"

#include <QString>
#include <QStringList>

#include <optional>

// The encodings a user may choose for the watched file, by the names the settings file keeps:
// "auto" (detect), "UTF-8", "Shift_JIS", "EUC-JP", "ISO-2022-JP", "UTF-16LE", "UTF-16BE", in the
// order the menu offers them.
const QStringList& EncodingChoiceNames();

// The encoding a choice forces; nullopt for "auto" and for any name not in the list, so a
// settings file with a stray value detects.
std::optional<DocumentEncoding> ChosenEncoding(const QString& name);

// The choice's name for an encoding in use, as the menu and the Info menu show it ("UTF-8" also
// after a BOM, "Shift_JIS" for CP932).
QString EncodingInUseName(DocumentEncoding encoding);

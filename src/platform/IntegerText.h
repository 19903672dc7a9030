#pragma once

#include <QString>
#include <optional>

// The integer conversion the interval input box uses: blanks at both ends ignored, an optional
// sign, then decimal digits, or "$" / "0x" / "0X" followed by hexadecimal digits. Decimal must fit
// a signed 32-bit int; hexadecimal may hold up to 32 significant bits and wraps to signed
// ("$FFFFFFFF" is -1; leading zeros do not count). A sign before a hexadecimal number negates it.
// nullopt for anything else (StrToInt in the core library raises the user's message for it).
// Linear in the length of text.
std::optional<int> TryStrToInt(const QString& text);

// The settings file's integer rule: hexadecimal when the text (blanks at both ends ignored) is
// longer than two characters and begins with "0x" or "0X" (the rest being the digits), or begins
// with "$"; otherwise decimal with an optional sign. The same 32-bit rules as StrToInt. Text that
// is not a number gives defaultValue. Linear in the length of text.
int ProfileTextToInt(const QString& text, int defaultValue);

#pragma once

#include <QString>

// Drops one enclosing pair of double quotes while the text is longer than one character and both
// begins and ends with one; a lone double quote is returned unchanged.
QString Dequote(const QString& s);

// A double quote, Dequote(s), a double quote: an empty s gives two double quotes.
QString Quote(const QString& s);

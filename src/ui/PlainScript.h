#pragma once

#include <QStringView>

// Whether every character of text looks the same wherever it stands: Latin, Greek, Cyrillic, Han
// and kana, symbols and punctuation, and no combining mark, joiner, direction control or
// character beyond the Basic Multilingual Plane (emoji sequences). Such text needs no shaping: its
// glyphs follow from its characters one by one. O(length).
bool DrawsWithoutShaping(QStringView text);

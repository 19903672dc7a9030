#pragma once

#include <QStringView>

#include <optional>

// The line a "go to line" box asks for: typed is what the user entered, a line number counted
// from 1 (spaces around it, and full-width digits as a Japanese input method types them, are
// taken as they read); lines is how many lines the text has (at least one counts). Returns the
// line, counted from 0: a number past the end gives the last line. Text that is no number, an
// empty text, 0 and negative numbers give nothing, so the caret stays where it was.
std::optional<qint64> LineToGoTo(QStringView typed, qint64 lines);

#pragma once

#include "HighlightDialog.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>

class QWidget;

// What the shared open dialog keeps between uses; the file choice and the editor choice each
// set some of it and leave the rest as the other left it. FilterIndex is 1-based.
struct OpenDialogState {
    QString Filter;  // "description|pattern;pattern|description|pattern"
    int FilterIndex = 1;
    QString Title;
    QString InitialDir;
    QString FileName;
    // The 1-based entry that offers the executable files (and the folders) in place of its
    // patterns, as programs here carry no extension; 0 when no entry does. Each flow sets it.
    int ExecutableEntry = 0;
};

// The font dialog's font: the face and the text colour (invalid: the platform's text colour).
struct FontChoice {
    QFont font;
    QColor color;
};

// Every dialog and message box the window shows, as callables, so tests can answer them
// without a screen. Real() gives the platform's dialogs.
struct Dialogs {
    // An input box; returns the initial text when cancelled.
    std::function<QString(QWidget* owner, const QString& caption, const QString& prompt, const QString& text)> InputBox;
    // A message box with an OK button and the caption "Kelmora".
    std::function<void(QWidget* owner, const QString& text)> MessageBox;
    // A warning with OK and Cancel, OK the default button; true for OK. Escape and closing the
    // box answer Cancel.
    std::function<bool(QWidget* owner, const QString& text)> ConfirmWarning;
    // The open dialog; true when a file was confirmed (its full path then in state.FileName).
    // A typed name that does not exist yet is accepted.
    std::function<bool(QWidget* owner, OpenDialogState& state)> OpenFile;
    // The font dialog starting from choice; true when confirmed (the result then in choice).
    std::function<bool(QWidget* owner, FontChoice& choice)> ChooseFont;
    // The colouring rules dialog starting from choice; true when confirmed (the rules then in
    // choice.rules).
    std::function<bool(QWidget* owner, HighlightChoice& choice)> EditHighlight;

    static Dialogs Real();
};

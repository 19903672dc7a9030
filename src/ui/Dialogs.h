#pragma once

#include "HighlightDialog.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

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

// Gives the focus back when a dialog shown for owner closes: on destruction, owner's window, if
// still shown, is activated and the widget that had its focus when this was made (the view, in
// the main window) gets it again; the window itself when none had it. Without it the focus stays
// wherever the window manager put it when the dialog went, another program's window included.
// Every dialog of the program is shown, with owner as its parent, while one lives.
class FocusReturn {
public:
    explicit FocusReturn(QWidget* owner);
    ~FocusReturn();
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;

private:
    QPointer<QWidget> window_;
    QPointer<QWidget> focus_;
};

// Every dialog and message box the window shows, as callables, so tests can answer them
// without a screen. Real() gives the platform's dialogs, each with owner as its parent, so that
// the window manager keeps it above its window (a box beneath a window that stays on top would
// leave that window deaf to every click), and the focus back where it was when it closes.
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
    // A box asking for a line number, showing text (selected) to begin with; the text entered, or
    // nothing when cancelled.
    std::function<std::optional<QString>(QWidget* owner, const QString& caption, const QString& prompt,
                                         const QString& text)>
        AskLine;

    static Dialogs Real();
};

// The view's own items: the line-number gutter, and the caret to a line the user asks for.
#include "Rezuraz_uded.h"

#include "GoToLine.h"
#include "Messages.h"
#include "TextView.h"

#include <QAction>

#include <algorithm>

void TForm1::mnuLineNumbersClick() {
    Memo1->SetLineNumbers(!Memo1->LineNumbers());
    mnuLineNumbers->setChecked(Memo1->LineNumbers());
}

void TForm1::mnuGoToLineClick() {
    // A first screen of the tail knows no line numbers yet: the box would offer wrong ones.
    if (FirstScreenShown() && !Memo1->Document()->LineNumbersKnown()) return;
    const qint64 current = Memo1->Document()->LineOfOffset(Memo1->SelStart()) + 1;
    const qint64 lines = std::max<qint64>(1, Memo1->LineCount());
    const std::optional<QString> typed =
        Dialog.AskLine(this, GoToLineCaption(), GoToLinePrompt(lines), QString::number(std::min(current, lines)));
    if (!typed) return;
    // A load may have come while the box was open: the line is the text's as it is now.
    const std::optional<qint64> line = LineToGoTo(*typed, Memo1->LineCount());
    if (!line) return;
    Memo1->JumpTo(Memo1->Document()->LineCharStart(*line));
    state_.CaretPos = Memo1->SelStart();
    // A jump is the user's move: off the last line, it pauses the follow of the end.
    Memo1ReaderMoved(ReaderMove::Key);
}

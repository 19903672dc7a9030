// Escape sequences in the text: drawn as the colours and styles they name, or shown as they stand.
#include "Rezuraz_uded.h"

#include <QAction>

void TForm1::AnsiColoursSetting() {
    mnuAnsiColours->setChecked(state_.AnsiColours);
}

void TForm1::mnuAnsiColoursClick() {
    state_.AnsiColours = !state_.AnsiColours;
    AnsiColoursSetting();
}

// Escape sequences in the text: drawn as the colours and styles they name, or shown as they stand.
#include "Rezuraz_uded.h"

#include "DocumentLoader.h"
#include "FileSignature.h"
#include "TextView.h"

#include <QAction>

void TForm1::AnsiColoursSetting() {
    mnuAnsiColours->setChecked(state_.AnsiColours);
    Memo1->SetAnsiColours(state_.AnsiColours);
    Loader1->SetHideEscapes(state_.AnsiColours);
}

void TForm1::mnuAnsiColoursClick() {
    state_.AnsiColours = !state_.AnsiColours;
    AnsiColoursSetting();
    // Read again at once, from the start, as for another encoding: every count of characters
    // changes with the sequences hidden or shown.
    CancelLoad();
    session_.ReadAnew();
    if (WatchedFileExists(state_.TargetFile) && LoadFile() == LoadKind::Missing) ClearForMissingFile();
}

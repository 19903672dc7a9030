// The colouring rules' two menu items: all rules on and off, and the rules dialog.
#include "Rezuraz_uded.h"

#include "Settings.h"
#include "TextView.h"

#include <QAction>

void TForm1::mnuHighlightClick() {
    Memo1->SetHighlightEnabled(mnuHighlight->isChecked());
}

void TForm1::mnuHighlightSettingClick() {
    HighlightChoice choice{Memo1->HighlightRules(), Memo1->HighlightFlags()};
    if (!Dialog.EditHighlight || !Dialog.EditHighlight(this, choice)) return;
    // The settings file keeps twenty; the dialog offers no more.
    if (choice.rules.size() > size_t(MaxHighlightRules)) choice.rules.resize(size_t(MaxHighlightRules));
    Memo1->SetHighlightRules(std::move(choice.rules));
}

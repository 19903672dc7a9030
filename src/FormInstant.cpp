// Instant reaction: the system's change notification beside the poll.
#include "Rezuraz_uded.h"

#include "ChangeNotifier.h"
#include "PollTimer.h"

#include <QAction>

void TForm1::InstantSetting() {
    mnuInstant->setChecked(state_.Instant);
    // An interval of 0 stops watching altogether, the notification with the ticks.
    if (state_.Instant && Timer1->Ticking()) {
        Notifier1->Watch(state_.TargetFile);
    } else {
        Notifier1->Stop();
    }
}

void TForm1::mnuInstantClick() {
    state_.Instant = !state_.Instant;
    InstantSetting();
}

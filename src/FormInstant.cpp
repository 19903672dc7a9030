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

void TForm1::InstantFollow(const std::optional<FileStatus>& status) {
    // Another file chosen, the option or the interval changed: the notification is set up anew.
    if (!state_.Instant || !Timer1->Ticking() || Notifier1->Path() != state_.TargetFile) {
        InstantSetting();
        return;
    }
    // Otherwise the check's own look tells whether another file took the name: no stat of its own.
    if (status) {
        Notifier1->Seen(FileIdentity{status->signature.device, status->signature.inode});
    } else {
        Notifier1->Seen(std::nullopt);
    }
}

void TForm1::mnuInstantClick() {
    state_.Instant = !state_.Instant;
    InstantSetting();
}

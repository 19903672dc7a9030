#include "Logging.h"

// Warnings stay on; the per-tick and per-load lines are debug messages, off by default.
Q_LOGGING_CATEGORY(WatchLog, "kelmora.watch", QtWarningMsg)
Q_LOGGING_CATEGORY(LoadLog, "kelmora.load", QtWarningMsg)

const char* PollActionName(PollAction action) {
    switch (action) {
    case PollAction::None: return "none";
    case PollAction::Verify: return "verify";
    case PollAction::Load: return "load";
    }
    return "?";
}

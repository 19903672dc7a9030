#pragma once

#include "ChangeCheck.h"

#include <QLoggingCategory>

// What the poll decided at each tick ("kelmora.watch") and what each load found and cost
// ("kelmora.load"). Both log at debug level, which is off unless QT_LOGGING_RULES turns it on, so
// a user can report what happened without a special build.
Q_DECLARE_LOGGING_CATEGORY(WatchLog)
Q_DECLARE_LOGGING_CATEGORY(LoadLog)

// The name of action for the log: "none", "verify" or "load".
const char* PollActionName(PollAction action);

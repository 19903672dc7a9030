#pragma once

#include <QObject>

#include <functional>

// Runs onSignal on the thread of context's event loop when the process receives SIGTERM, SIGINT
// or SIGHUP, so a terminated viewer ends as a closed window does (its settings saved). The signal
// handler itself only writes a byte to a pipe, the one thing safe there. Call once.
void OnTerminationSignals(QObject* context, std::function<void()> onSignal);

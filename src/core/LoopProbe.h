#pragma once

#include <QObject>

// Measures how long the event loop of owner's thread goes without a turn, when its log
// ("kelmora.loop" at debug level) is on: a timer asks for a turn every few milliseconds, and
// once a second the log says the longest gap between two turns in that second, with the time it
// was written. A window that reads a file on its own thread shows the read there as a gap (the
// slow-mount benchmark reads these lines). Does nothing, and costs nothing, with the log off.
void StartLoopProbe(QObject* owner);

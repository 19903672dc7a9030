#pragma once

#include "TextView.h"

// The view the benchmarks show their documents in: 800 x 600 on the offscreen platform.
TextView& BenchView();
// Paints the view now, as the window would after a load.
void PaintNow();

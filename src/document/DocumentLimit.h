#pragma once

#include <QtGlobal>

// The most memory a document's index may take, in bytes: half of the memory this process may use
// (the machine's physical memory, or the control group's limit when that is lower). The file's
// bytes are not held, so this is what limits a file: about one byte a line for short ASCII lines,
// two or three for longer or non-ASCII ones, plus 40 bytes per 64 lines and 8 per 64 KiB.
// Computed once.
qint64 DocumentLimit();

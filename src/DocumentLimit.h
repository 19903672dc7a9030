#pragma once

#include <QtGlobal>

// The largest document the view holds, in bytes of the file: half of the memory this process may
// use (the machine's physical memory, or the control group's limit when that is lower). The line
// index takes 16 bytes a line, so a document may also hold at most DocumentLimit() / 16 lines;
// text and index together then stay within that memory. Computed once.
qint64 DocumentLimit();

// The number of lines a document within limit bytes may hold.
qint64 DocumentLineLimit(qint64 limit);

// DebugTrace: the driver tools' diagnostic text, sent to the debugger output. The tools report
// failure to their callers by a boolean result; the details go here.
#pragma once

#include "printf_like.h"

// Formats printf-style into 1024 characters (longer text is cut) and passes it to
// OutputDebugString. The last error is left as it was, so a caller can trace a failure and
// then report its error.
void DebugTrace(const char* format, ...) PRINTF_LIKE(1, 2);

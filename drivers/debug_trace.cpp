// DebugTrace: formatted debugger output of the driver tools.
#include "debug_trace.h"

#include <windows.h>
#include <stdarg.h>
#include <stdio.h>

void DebugTrace(const char* format, ...)
{
    const DWORD error = GetLastError();
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    OutputDebugStringA(text);
    SetLastError(error);
}

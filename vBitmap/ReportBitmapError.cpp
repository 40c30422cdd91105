// The one-line debugger report of a failed system call inside the bitmap effects.
#include "vBitmap.h"

#include <stdarg.h>
#include <stdio.h>

void ReportBitmapError(const char* source, int line, const char* format, ...)
{
    const DWORD error = GetLastError();  // before any call below can change it
    char message[1024];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(message, sizeof message, format, arguments);  // always terminated, cut if long
    va_end(arguments);
    char text[1536];
    snprintf(text, sizeof text, "ERROR: vBitmap::%s::%d, (win32: %lu), %s\n", source, line,
             static_cast<unsigned long>(error), message);
    OutputDebugStringA(text);
}

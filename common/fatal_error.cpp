// The stop box for failures that end the process.
#include "fatal_error.h"

#include <windows.h>

void FatalStartupError(const char* text)
{
    MessageBoxA(nullptr, text, "Internal Error", MB_OK | MB_ICONSTOP);
    ExitProcess(static_cast<UINT>(-1));
}

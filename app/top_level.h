// What happens to failures that reach the top of the program: the last-resort handlers
// around start-up and the main loop.
#pragma once
#include <windows.h>

// Runs `body` and returns its result. A thrown std::exception shows its text, anything else
// thrown (a CWindowsError among them) and a processor fault show "Internal error"; both in a
// box captioned "Internal Error". After such a box the result is 0 (a fault ends the process
// with exit code 0, since its stack cannot be trusted to unwind). Faults in the program's own
// code are caught on any thread and inside window and dialog procedures and timer callbacks,
// where the system would otherwise swallow them.
int RunGuarded(int (*body)(HINSTANCE), HINSTANCE instance);

// What happens to failures that reach the top of the program: the last-resort handlers
// around start-up and the main loop, and the stop box for fatal start-up failures.
#pragma once
#include <windows.h>

// Runs `body` and returns its result. A thrown std::exception shows its text, anything else
// thrown (a CWindowsError among them) and a processor fault show "Internal error"; both in a
// box captioned "Internal Error". After such a box the result is 0 (a fault ends the process
// with exit code 0, since its stack cannot be trusted to unwind).
int RunGuarded(int (*body)(HINSTANCE), HINSTANCE instance);

// Shows `text` in a stop box captioned "Internal Error" and ends the process with exit code -1.
[[noreturn]] void FatalStartupError(const char* text);

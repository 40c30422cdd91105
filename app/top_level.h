// What happens to failures that reach the top of the program: the last-resort handlers
// around start-up and the main loop.
#pragma once
#include <windows.h>

// Starts the crash reporter, then runs `body` and returns its result. A thrown std::exception
// shows its text, anything else thrown (a CWindowsError among them) "Internal error", in a box
// captioned "Internal Error", and the result is then 0. A processor fault in the program's own
// code (on any thread, also inside window and dialog procedures and timer callbacks, where the
// system would otherwise swallow it), an exception no handler takes and std::terminate go to
// the crash reporter (crash_report.h): a minidump, the box naming it, and the end of the
// process with the exception code, since a faulted stack cannot be trusted to unwind.
int RunGuarded(int (*body)(HINSTANCE), HINSTANCE instance);

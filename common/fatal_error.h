// The end of the process for a failure the program cannot go on from (a start-up step that
// failed, a window the program cannot work without).
#pragma once

// Shows `text` in a stop box captioned "Internal Error" and ends the process with exit code -1.
[[noreturn]] void FatalStartupError(const char* text);

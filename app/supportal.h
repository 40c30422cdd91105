// Start-up and the main loop: everything the program does between WinMain's handlers.
#pragma once
#include <windows.h>

// Prepares the process (a single-threaded apartment on this thread, administrator check,
// environment, connection limits), shows the welcome dialog and then the main dialog again
// after every tool, until the user exits, and removes the run folders that could not go when
// their run ended. Returns 0.
int RunSupportal(HINSTANCE instance);

// Runs the tool of main-dialog button `id`; unknown ids do nothing.
void RunTool(int id);

// Start-up and the main loop: everything the program does between WinMain's handlers.
#pragma once
#include <windows.h>

#include <string>

// Prepares the process (a single-threaded apartment on this thread, administrator check,
// environment, connection limits), shows the welcome dialog and then the main dialog again
// after every tool, until the user exits, and removes the run folders that could not go when
// their run ended. Returns 0.
int RunSupportal(HINSTANCE instance);

// Runs the tool of main-dialog button `id`; unknown ids do nothing.
void RunTool(int id);

// The list the last Check This Computer of this run showed when it closed (as its Copy gives
// it); empty when none has run or no check had answered.
const std::string& LastCheckupText();

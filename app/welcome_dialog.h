// The disclaimer the user accepts before the program does anything.
#pragma once
#include <windows.h>

// Shows the welcome dialog; true when the user pressed Accept, false for Decline.
bool ShowWelcomeDialog(HWND owner);

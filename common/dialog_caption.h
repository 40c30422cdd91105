// The common title and icon of every dialog of the program.
#pragma once
#include <windows.h>

// Sets the caption to "Duvozo Zurorar Idirova - <toolName>" (cut at 127 characters), or to
// "Duvozo Zurorar Idirova" when `toolName` is null, and the program icon as the big and
// small icon of `window`.
void SetDialogCaption(HWND window, const char* toolName);

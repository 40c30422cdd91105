// The launcher dialog: a bitmap button per tool in three groups. It ends with the id of
// the pressed button, or 0 for "Exit Program"; the main loop runs the tool and shows it again.
#pragma once
#include <windows.h>

// Shows the main dialog and returns the id of the chosen tool (0: exit the program).
// Exceptions raised inside the dialog (the scanner check) are thrown again from here.
INT_PTR ShowMainDialog(HWND owner);

// The dialog procedure of the main dialog.
INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Gives every tool button of `dialog` its bitmap face. The bitmaps are loaded once and kept
// for the life of the process.
void ApplyButtonBitmaps(HWND dialog);

// The refusals of tool `id`'s button, shown with boxes owned by `dialog`: the permissions reset
// and the USB power tool need administrator rights, and the USB power tool a scanner switched
// off (ConfirmScannerOff). True when the tool may run; other tools always may.
bool ToolMayRun(HWND dialog, int id);

// Asks the user to switch the scanner off while one is attached (Retry/Cancel). True as
// soon as no scanner is found, false when the user cancels.
bool ConfirmScannerOff(HWND dialog);

// How ConfirmScannerOff learns whether a scanner is attached: IsTellerScanAttached unless a
// test installs its own (nullptr restores it).
typedef bool (*ScannerProbe)(HWND owner);
void SetScannerProbe(ScannerProbe probe);

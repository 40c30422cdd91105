// Logs by Date: a dialog with a month calendar on which the user picks up to 31 days; the
// client's flight-data logs recorded on those days join the catalogue, flagged for sending.
// Days that have logs are shown bold.
#pragma once
#include <windows.h>

// Runs the dialog (template 112) owned by `owner` and returns the number of catalogue entries
// it added: 0 when the user cancelled. OK on days without logs says so and keeps the dialog.
INT_PTR ShowLogsByDateDialog(HWND owner);

// Its dialog procedure.
INT_PTR CALLBACK LogsByDateDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The Send Files dialog: every catalogue entry as a grid row with a Send check box, its size,
// description and file name; running totals of the selection; Select All and Unselect All;
// Additional File(s) and Logs by Date to add files; Save to File (the selection packed into an
// archive file of the user's choice, with its checksum); Send and Cancel. The dialog works on the
// program's catalogue itself and changes only the entries' send flags and, by adding, the list.
#pragma once
#include <windows.h>

#include <functional>

#include "grid.h"

// Asked when the user presses Send (or Save to File), with the dialog as the owner for any message: true lets
// the dialog end with Send, false keeps it open (the check has told the user why).
typedef std::function<bool(HWND dialog)> SendFilesCheck;

// Runs the dialog (template 104) with no owner. Returns 1 for Send (pressed with at least one
// entry selected, and accepted by `check` when one is given), 0 for Cancel.
INT_PTR SendFilesDialog(const SendFilesCheck& check = nullptr);

// Its dialog procedure; lParam of WM_INITDIALOG points to the SendFilesCheck (may be null).
INT_PTR CALLBACK SendFilesDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The dialog's steps, in the order the dialog uses them:
// the grid in place of the placeholder, set up for check boxes and read-only texts;
HWND CreateSendFilesGrid(HWND dialog);
// the header row and one row per catalogue entry (the grid's current cell returns to the first);
void FillSendFilesGrid(HWND grid);
// the selected size and count below the grid, and Send enabled only with a selection;
void UpdateSendTotals(HWND dialog);
// every entry's flag and check box set to `send`;
void SetAllSendFlags(HWND grid, bool send);
// a mouse selection of a Send cell (the new cell of `change`) toggles it and its entry's flag.
void ToggleSendCell(HWND grid, const GridSelChange& change);

// The Check This Computer dialog: one row per check in the program's grid (the check, its
// state, "Repair..." where a tool of this program fixes what it found, the finding), answered
// by CheckRun while the dialog keeps answering the user. "Repair..." runs the row's tool as the
// main dialog runs it and then checks that row again; "Copy" puts the list on the clipboard.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "checks.h"

// Runs the main-dialog tool `toolId` for a repair, with the refusals its button has (the
// user's rights, an attached scanner), boxes owned by `dialog`. The shell supplies it, since
// the tools are run there.
typedef std::function<void(HWND dialog, int toolId)> RepairRunner;

// The message the dialog's check run posts when answers are ready.
#define WM_CHECKUP_ANSWERS (WM_APP + 33)

// Shows the dialog with `checks` (MachineChecks() in the program) and returns, when it closes,
// the list as Copy gives it for the rows that had answered; empty when none had. A check that
// is still running then is let go: its thread ends on its own, and what its function holds
// must outlive it.
std::string ShowCheckupDialog(HWND owner, const std::vector<CheckDefinition>& checks, const RepairRunner& repair);

// The dialog procedure (lParam of WM_INITDIALOG: the dialog's state, as ShowCheckupDialog makes it).
INT_PTR CALLBACK CheckupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

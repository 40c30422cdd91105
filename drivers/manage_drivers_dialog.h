// The Manage Scanner Device Drivers dialog: the scanner models with check boxes, whether each
// model's driver is installed and a device attached (refreshed by a timer), and four actions
// on the checked models: install, remove, reset (registry traces) and annihilate (registry
// traces, driver files and INF store entries). Reset and annihilate delete only what the user
// confirms in the confirmation dialog.
#pragma once
#include <windows.h>

// The timer of the status refresh: 100 ms after the dialog opens, then every 2 s, and every
// second once an action has run. A worker answers the status cells; each shows "Checking..."
// until its answer comes.
const UINT_PTR MANAGE_DRIVERS_TIMER = 0x3000;

// Captions of the box that ends an install or removal with each checked model's outcome.
extern const char kInstallResultCaption[];   // "Driver Installation"
extern const char kRemoveResultCaption[];    // "Driver Removal"

// The dialog procedure of template IDD_MANAGE_DRIVERS; the dialog parameter is unused. The
// dialog keeps its own state from WM_INITDIALOG to WM_DESTROY.
INT_PTR CALLBACK ManageDriversDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Shows the dialog without an owner until the user closes it.
void ShowManageDriversDialog();

// True when this is Windows Vista or later (major version 6 and up).
bool IsVistaOrLater();

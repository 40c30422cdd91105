// The confirmation dialog of a driver reset or annihilation: it lists every file and registry
// key that would be deleted, and deletes them only when the user proceeds.
#pragma once
#include <windows.h>

#include "removal_list.h"

// What the dialog shows and may delete.
struct RemovalRequest {
    RemovalList list;     // owned by the caller
    bool registryOnly;    // a reset (registry keys only) rather than an annihilation
    bool listOnClipboard; // the list was copied to the clipboard (the header says which)
};

// The dialog procedure of template IDD_CONFIRM_REMOVAL; the dialog parameter is the
// RemovalRequest.
INT_PTR CALLBACK ConfirmRemovalDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Shows the dialog owned by `owner` (maximised when the owner is). "Proceed" deletes the list
// twice over, records the reboot timestamp, names what could not be deleted and warns that a
// reboot is needed, then answers 1; "Cancel" deletes nothing and answers 0.
INT_PTR ShowConfirmRemovalDialog(HWND owner, RemovalRequest* request);

// The header text above the list, when the list is on the clipboard and when it could not be
// copied there.
extern const char kConfirmRemovalHeader[];
extern const char kConfirmRemovalHeaderNotCopied[];

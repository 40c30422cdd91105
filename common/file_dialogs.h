// The system's open and save file dialogs, whose library is loaded from the system folder when
// a dialog is first shown rather than at start-up. Where it cannot be loaded, the user is told
// why in a box owned by the dialog's owner, and the call answers as a cancelled dialog.
#pragma once
#include <windows.h>
#include <commdlg.h>

// GetOpenFileName and GetSaveFileName.
BOOL ShowOpenFileDialog(OPENFILENAMEA* dialog);
BOOL ShowSaveFileDialog(OPENFILENAMEA* dialog);

// CommDlgExtendedError after one of them: 0 for a cancelled dialog and for a missing library.
DWORD FileDialogError();

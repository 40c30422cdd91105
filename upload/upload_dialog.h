// The "Upload Files" dialog: the archive's path, a progress bar and Cancel while the upload
// worker runs, then the outcome in its two lines and Close; when the upload did not complete,
// "Save Archive As..." beside Close copies the archive to a file of the user's choice.
#pragma once
#include <windows.h>

#include "upload_context.h"

// The dialog procedure; lParam of WM_INITDIALOG is the UploadContext, prepared by
// PrepareConnection. The dialog starts one upload; its result is always 0.
INT_PTR CALLBACK UploadDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Runs the dialog modally with no owner. 0 once the user closed it (the context's
// lastOutcome says how the upload ended), -1 when it could not be shown.
INT_PTR ShowUploadDialog(UploadContext* context);

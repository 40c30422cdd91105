// The login dialog of the upload: user name, password, location code and server, typed by the
// user for one UploadArchive call.
#pragma once
#include <windows.h>

#include "upload_context.h"

// The dialog procedure of the login dialog; lParam of WM_INITDIALOG is the UploadContext.
// "Upload Files" checks what was typed (a message box says what is wrong, and the dialog
// stays), stores it into the context and ends the dialog with 1; Cancel ends it with 0 and
// stores nothing.
INT_PTR CALLBACK LoginDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Shows the login dialog with no owner: 1 for "Upload Files", 0 for Cancel, -1 when it
// cannot be shown.
INT_PTR ShowLoginDialog(UploadContext* context);

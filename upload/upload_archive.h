// UploadArchive: the upload of the packed archive behind the login dialog, repeated (login,
// upload, login, ...) until the user cancels the login dialog.
#pragma once
#include <windows.h>

#include "upload_context.h"

enum class UploadArchiveStatus {
    LoginClosed,    // the user ended with Cancel in the login dialog; `lastUpload` says how
                    // the last upload of the call went (NotRun when there was none)
    TooLarge,       // the archive is too large to send (4 GiB or more, with the part's
                    // framing): nothing was shown or sent; `archiveSize` has its size
    CannotRead,     // the archive could not be opened or read (`error`): nothing was shown
    DialogFailed,   // a dialog could not be shown (`error`)
};

struct UploadArchiveResult {
    UploadArchiveStatus status = UploadArchiveStatus::LoginClosed;
    DWORD error = 0;
    unsigned long long archiveSize = 0;
    UploadOutcome lastUpload = UploadOutcome::NotRun;
    unsigned uploadsCompleted = 0;   // uploads the server confirmed with "OK\r\n"
};

// Offers the servers (the client's "WebServicesUrl" setting first, then the default server),
// fills the login dialog from the client's last user name and location code, and runs the
// login dialog and the upload dialog in turn until the login dialog is cancelled. A server
// address that cannot be used is explained and the login dialog shown again with what was
// typed. Reads the registry, writes nothing there; the password lives only in credential
// memory (credential_memory.h) for this call, never on a stack, and is wiped at its end.
UploadArchiveResult UploadArchive(const char* archivePath);

// Remembering that a change made by this program (a driver install, the USB power switch) asked
// for Windows to be restarted, and telling whether that restart is still to come: the request
// is kept with the time the system had last started when it was made, and holds until the
// system has started again.
#pragma once
#include <windows.h>

// Where the request is kept: a REG_QWORD under the client's key in HKEY_LOCAL_MACHINE (the key is
// never created), the boot time (UTC, as a FILETIME) when the restart was asked for.
#define RESTART_REQUEST_VALUE "RestartRequestBootTime"

// Records a request made now. False, with the last error set, when it could not be kept.
bool RememberRestartRequest();

// Reads the record: *pending is true when a request was made since the system last started.
// No record, or one of an earlier start, is not pending. ERROR_SUCCESS, or the registry's code
// when the key or the value could not be read (a missing key or value is not an error).
LONG ReadRestartRequest(bool* pending);

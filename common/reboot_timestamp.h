// Records when the system last started, for the deposit client to read.
#pragma once
#include <windows.h>

// When the system last started (UTC): now minus the tick count.
FILETIME LastBootTime();

// Writes "RebootTimestamp" (REG_SZ "YYYY-MM-DD hh:mm:ss", local time of the last system
// start, stored without a terminating NUL) under the client's key in HKEY_LOCAL_MACHINE.
// Returns false when the key cannot be opened (it is never created) or the write fails.
bool RecordRebootTimestamp();

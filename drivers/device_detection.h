// Which scanners are attached to this computer.
#pragma once
#include <windows.h>

// True when a Teller Scan scanner is attached. `owner` parents any window the device
// queries may show. Until the model table and its device queries exist, no scanner is
// ever reported.
bool IsTellerScanAttached(HWND owner);

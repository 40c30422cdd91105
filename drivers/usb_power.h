// USB power management: the machine-wide switch that turns USB selective suspend off (the
// REG_DWORD "DisableSelectiveSuspend" of HKLM\SYSTEM\CurrentControlSet\Services\USB, where 1
// means off), and the tool that explains it and turns it off when the user agrees.
#pragma once
#include <windows.h>

// Reads the switch into *value; false, with the last error set, when the key or value cannot
// be read or the value is not a 4-byte REG_DWORD (then ERROR_INVALID_DATATYPE).
bool ReadDisableSelectiveSuspend(DWORD* value);

// True when the switch reads as the DWORD 1.
bool IsUsbSelectiveSuspendDisabled();

// Writes the switch as REG_DWORD `value`, creating the USB key when it is missing. On success
// *oldValue (when given) is the DWORD held before, 0 when there was none or it was not a
// DWORD. False, with the last error set to the registry's answer, when nothing was written.
bool WriteDisableSelectiveSuspend(DWORD value, DWORD* oldValue = nullptr);

// The tool of the main dialog's "Modify USB Power Management" button: shows the current state
// with the explanation (also put on the clipboard; the box says when that failed) and writes 1
// on OK.
void UsbPowerManagementTool();

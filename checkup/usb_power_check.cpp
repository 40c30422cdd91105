// CheckUsbSelectiveSuspend: the switch the USB power tool writes, read as the tool reads it.
#include "checks.h"

#include "usb_power.h"

CheckResult CheckUsbSelectiveSuspend()
{
    DWORD value = 0;
    if (!ReadDisableSelectiveSuspend(&value)) {
        const DWORD error = GetLastError();
        // A missing switch means selective suspend is still on, so it is reported as needing
        // repair rather than as a failed check.
        if (error == ERROR_FILE_NOT_FOUND)
            return {CheckState::NeedsRepair, "USB selective suspend is on: the switch that turns it off is not set."};
        if (error == ERROR_INVALID_DATATYPE)
            return {CheckState::NeedsRepair, "USB selective suspend is on: the switch that turns it off is not a number."};
        return CouldNotCheck("The USB power switch could not be read", error);
    }
    // Only exactly 1 turns suspend off; a read of 0 or 2 both report NeedsRepair, showing the
    // value read.
    if (value != 1)
        return {CheckState::NeedsRepair, "USB selective suspend is on (the switch reads " + std::to_string(value) + ")."};
    return {CheckState::Ok, "USB selective suspend is off."};
}

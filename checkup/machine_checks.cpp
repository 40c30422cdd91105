// MachineChecks: the rows of the checkup, each with its bound and its repair.
#include "checks.h"

#include "resource.h"

std::vector<CheckDefinition> MachineChecks()
{
    // Bounds leave room for slow machines: device detection asks every present device, and the
    // catalogue searches the client's folders.
    return {
        {"USB selective suspend", CheckUsbSelectiveSuspend, 10000, IDC_USB_POWER},
        {"Cookie decisions", CheckCookieDecisions, 10000, IDC_REPAIR_COOKIES},
        {"Permissions", CheckPermissions, 20000, IDC_RESET_PERMISSIONS},
        {"Scanner drivers", CheckScannerDrivers, 30000, IDC_MANAGE_DRIVERS},
        {"Restart pending", CheckRestartPending, 10000, 0},
        {"Free space", CheckFreeSpace, 30000, 0},
        {"Crash reports", CheckCrashReports, 10000, 0},
    };
}

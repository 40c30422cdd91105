// The checks of Check This Computer: each reads one state that a repair of this program sets,
// through the code that repair writes it with, and changes nothing. Each answers a CheckResult;
// a read that fails answers "Could not check" with the system's text. The table of checks pairs
// each with the main-dialog tool that repairs what it finds.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "check_result.h"

// USB selective suspend: on (the switch missing or not 1) needs the USB power tool.
CheckResult CheckUsbSelectiveSuspend();

// The remembered cookie decisions for the vendor's sites: a decision other than accept, or a
// vendor domain without an entry while the history exists, needs the cookie repair.
CheckResult CheckCookieDecisions();

// The lists of the objects the permissions reset changes, each read through a handle opened as
// itself, compared with what the reset gives them.
CheckResult CheckPermissions();

// What the checks learn about one scanner model.
struct ScannerState {
    const char* name;
    bool attached;
    const char* driverStatus;   // DriverStatusText's words: "Installed", "Not Installed", ...
};

// The states of every model the driver dialog offers, from device detection and the models'
// driver checks (the dialog's own status texts).
std::vector<ScannerState> ReadScannerStates();

// Every attached model whose driver is not "Installed" needs the Manage dialog; none attached
// is "OK" with "No scanner is attached".
CheckResult JudgeScannerStates(const std::vector<ScannerState>& states);
CheckResult CheckScannerDrivers();

// Windows' own markers of a restart to come (pending file renames, the component-servicing and
// update markers) and a restart this program asked for since the system last started.
CheckResult CheckRestartPending();

// Free space on the volumes of `folders` against `needed` bytes: "Too little space" naming each
// volume that lacks it, with the figures.
CheckResult JudgeFreeSpace(const std::vector<std::string>& folders, unsigned long long needed);
// The bytes a collection run needs: the files the catalogue would offer, and an archive of them.
unsigned long long CollectionRunNeeds();
// JudgeFreeSpace over the work folder and the Windows Temp folder for CollectionRunNeeds.
CheckResult CheckFreeSpace();

// The client's crash reports of the last 7 days in `folder` (its flight-data folder): the
// count, as information ("OK").
CheckResult CountRecentCrashReports(const std::string& folder);
CheckResult CheckCrashReports();

// One row of the checkup: its name, the check, how long it may take, and the main-dialog tool
// that repairs what it finds (0: none).
struct CheckDefinition {
    std::string name;
    std::function<CheckResult()> run;
    DWORD boundMs;
    int repairTool;
};

// The checks of the dialog, in its row order.
std::vector<CheckDefinition> MachineChecks();

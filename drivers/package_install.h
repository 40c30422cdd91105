// Installing and removing scanner driver packages with the system's driver package installer
// (dpinst.exe), and the Panini driver's WinDriver registration tool (wdreg.exe). Both are
// outside programs of the client's install folder; this thread keeps answering its messages
// while it waits for them.
#pragma once
#include <windows.h>

#include "driver_run.h"

// Exit code bits of the driver package installer.
const DWORD DPINST_FAILURE = 0x80000000;        // a package could not be installed or removed
const DWORD DPINST_NEEDS_RESTART = 0x40000000;  // a restart is needed to finish

// Installs the package of `infPath` for model `modelId`: dpinst "/S /F /PATH" (or "/LM /F
// /PATH" when the model does not install silently on this Windows version) with the INF's
// folder, in that folder, and waits for it. `run` (when given) hears the step begin, gets its
// reboot flag set to 1 when dpinst asks for a restart, and on failure learns why. False when
// the INF is missing, dpinst cannot be run or reports a failure.
bool DpinstInstall(int modelId, const char* infPath, DriverRun* run);

// Removes the package of `infPath`: dpinst "/S /U" with the INF; otherwise as DpinstInstall.
bool DpinstUninstall(int modelId, const char* infPath, DriverRun* run);

// How a run of the registration tool went.
enum WdregOutcome {
    WDREG_NOT_STARTED,   // the tool could not be started
    WDREG_FINISHED,      // it ended within the time allowed (its exit code is not read)
    WDREG_STILL_RUNNING, // it was still running when the wait gave up; it may hold its files
};

// Starts wdreg.exe hidden with "-inf "<windrvr6.inf>" -log "<wdreg.log>" <verb>" (verb
// "install" or "uninstall") in the MyVisionX folder and waits at most 10 seconds for it. When it
// does not finish, *error (when given) is the Windows error that kept it from starting, or
// WAIT_TIMEOUT.
WdregOutcome RunWdreg(const char* verb, DWORD* error = nullptr);

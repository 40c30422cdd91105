// Installing and removing scanner driver packages with the system's driver package installer
// (dpinst.exe), and the Panini driver's WinDriver registration tool (wdreg.exe). Both are
// outside programs of the client's install folder; this thread keeps answering its messages
// while it waits for them.
#pragma once
#include <windows.h>

// Exit code bits of the driver package installer.
const DWORD DPINST_FAILURE = 0x80000000;        // a package could not be installed or removed
const DWORD DPINST_NEEDS_RESTART = 0x40000000;  // a restart is needed to finish

// Installs the package of `infPath` for model `modelId`: dpinst "/S /F /PATH" (or "/LM /F
// /PATH" when the model does not install silently on this Windows version) with the INF's
// folder, in that folder, and waits for it. Sets *reboot to 1 (when given) when dpinst asks for
// a restart. False when the INF is missing, dpinst cannot be run or reports a failure; then
// *failureCode (when given) holds dpinst's exit code, or the Windows error that stopped it.
bool DpinstInstall(int modelId, const char* infPath, int* reboot, DWORD* failureCode = nullptr);

// Removes the package of `infPath`: dpinst "/S /U" with the INF; otherwise as DpinstInstall.
bool DpinstUninstall(int modelId, const char* infPath, int* reboot, DWORD* failureCode = nullptr);

// How a run of the registration tool went.
enum WdregOutcome {
    WDREG_NOT_STARTED,   // the tool could not be started
    WDREG_FINISHED,      // it ended within the time allowed (its exit code is not read)
    WDREG_STILL_RUNNING, // it was still running when the wait gave up; it may hold its files
};

// Starts wdreg.exe hidden with "-inf "<windrvr6.inf>" -log "<wdreg.log>" <verb>" (verb
// "install" or "uninstall") in the MyVisionX folder and waits at most 10 seconds for it.
WdregOutcome RunWdreg(const char* verb);

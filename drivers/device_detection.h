// Which scanners are attached to this computer: a present device with one of a model's
// hardware ids, the RDM scanner's serial port, and the Teller Scan check the main dialog runs
// before the USB power tool. Detection never shows anything and never caches: each call asks
// the system again.
#pragma once
#include <windows.h>
#include <setupapi.h>

// True when a present device of any setup class has a first hardware id that begins with one
// of `hardwareIds` (a list ended by a null entry), compared without case:
// "USB\Vid_08b1&Pid_00f0" matches USB\VID_08B1&PID_00F0&REV_0100. Any failure answers false.
bool IsHardwareIdPresent(const char* const* hardwareIds);

// True when HKLM\HARDWARE\DEVICEMAP\SERIALCOMM maps `valueName` (as "\Device\RdmSu0") to a
// port "COM1" to "COM99" and that port opens for exclusive reading and writing.
bool IsSerialDevicePresent(const char* valueName);

// True when a present USB device is named (friendly name, else description) exactly
// "TS220", "TellerScan" or "TS Device". `owner` parents any window the setup calls show.
// Throws CWindowsError when the device list cannot be made.
bool IsTellerScanAttached(HWND owner);

// The SetupAPI calls detection makes, so that tests can count device information sets and
// make the calls fail in ways the test system cannot.
struct SetupCalls {
    HDEVINFO (WINAPI *createDeviceInfoList)(const GUID* classGuid, HWND parent);
    HDEVINFO (WINAPI *getClassDevsEx)(const GUID* classGuid, PCSTR enumerator, HWND parent,
                                      DWORD flags, HDEVINFO deviceInfoSet, PCSTR machine,
                                      PVOID reserved);
    BOOL (WINAPI *enumDeviceInfo)(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA device);
    BOOL (WINAPI *getDeviceRegistryProperty)(HDEVINFO set, PSP_DEVINFO_DATA device,
                                             DWORD property, PDWORD type, PBYTE buffer,
                                             DWORD size, PDWORD requiredSize);
    BOOL (WINAPI *destroyDeviceInfoList)(HDEVINFO set);
};

// The calls in force: the system's unless a test installed others.
const SetupCalls& CurrentSetupCalls();

// Installs `calls` (kept by pointer; nullptr restores the system's).
void SetSetupCalls(const SetupCalls* calls);

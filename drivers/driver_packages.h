// Each model's RemoveDriver (slot 2) and InstallDriver (slot 3): which packages the driver
// package installer installs and removes, and what has to follow in the system directory,
// the COM registrations and the WinDriver registration. Nothing that follows a package run
// happens when that run fails.
#pragma once

bool RemoveTellerScanDriver(unsigned generations, int* reboot);
bool InstallTellerScanDriver(int* reboot);
bool RemoveSb500Driver(unsigned generations, int* reboot);
bool InstallSb500Driver(int* reboot);
bool RemoveVelscanDriver(unsigned generations, int* reboot);
bool InstallVelscanDriver(int* reboot);
bool RemovePaniniDriver(unsigned generations, int* reboot);
bool InstallPaniniDriver(int* reboot);
bool RemoveRdmDriver(unsigned generations, int* reboot);
bool InstallRdmDriver(int* reboot);
bool RemoveEpsonDriver(unsigned generations, int* reboot);
bool InstallEpsonDriver(int* reboot);

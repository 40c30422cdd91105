// Each model's RemoveDriver (slot 2) and InstallDriver (slot 3): which packages the driver
// package installer installs and removes, and what has to follow in the system directory,
// the COM registrations and the WinDriver registration. Nothing that follows a package run
// happens when that run fails. Each step is announced to the run as it begins, and the first
// that fails is recorded there with its cause.
#pragma once

#include "driver_run.h"

bool RemoveTellerScanDriver(unsigned generations, DriverRun& run);
bool InstallTellerScanDriver(DriverRun& run);
bool RemoveSb500Driver(unsigned generations, DriverRun& run);
bool InstallSb500Driver(DriverRun& run);
bool RemoveVelscanDriver(unsigned generations, DriverRun& run);
bool InstallVelscanDriver(DriverRun& run);
bool RemovePaniniDriver(unsigned generations, DriverRun& run);
bool InstallPaniniDriver(DriverRun& run);
bool RemoveRdmDriver(unsigned generations, DriverRun& run);
bool InstallRdmDriver(DriverRun& run);
bool RemoveEpsonDriver(unsigned generations, DriverRun& run);
bool InstallEpsonDriver(DriverRun& run);

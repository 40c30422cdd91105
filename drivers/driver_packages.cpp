// The per-model install and remove operations, built from the package installer, the
// registration tool, the Drivers folder file operations and the COM server registration.
#include "driver_packages.h"

#include <stdio.h>

#include "com_servers.h"
#include "package_install.h"
#include "scanner_models.h"
#include "system_files.h"
#include "wellknown_paths.h"

namespace {

// The well-known path `id` as a string, for the package operations' INF and file arguments.
struct WellKnownPath {
    explicit WellKnownPath(DWORD id) { GetWellKnownPath(id, text, sizeof text); }
    char text[MAX_PATH];
};

bool Install(int modelId, DWORD infId, int* reboot, DWORD* failureCode = nullptr)
{
    return DpinstInstall(modelId, WellKnownPath(infId).text, reboot, failureCode);
}

bool Uninstall(int modelId, DWORD infId, int* reboot)
{
    return DpinstUninstall(modelId, WellKnownPath(infId).text, reboot);
}

// Deletes each of the null-ended `names` from the Drivers folder; a file that is not there or
// cannot be deleted does not stop the others.
void DeleteDriverFiles(const char* const* names)
{
    for (const char* const* name = names; *name; ++name)
        DeleteFromSystemDrivers(*name);
}

// Adds the installer's failure to the registration tool's log, where the Panini support
// staff look; nothing when the log cannot be opened.
void LogPaniniInstallFailure(DWORD code)
{
    FILE* log = fopen(WellKnownPath(PATH_WDREG_LOG).text, "a");
    if (!log)
        return;
    fprintf(log, "Installing MVX.INF failed with error %lu.\n", static_cast<unsigned long>(code));
    fclose(log);
}

const char* const kTellerScanDriverFiles[] = {
    "tsusb2.sys", "ts220firmware.bin", "ts230firmware.bin", "ts440firmware.bin", "cx30firmware.bin",
    nullptr,
};
const char* const kSb500DriverFiles[] = {
    "..\\dcsb500.dll", "..\\dcsb500u.dll", "..\\dcsb500w.dll", "..\\dcsb5cal.dll",
    "..\\..\\SysWow64\\dcsb500.dll", nullptr,
};

} // namespace

bool RemoveTellerScanDriver(unsigned, int* reboot)
{
    if (!Uninstall(MODEL_TELLER_SCAN, PATH_TELLERSCAN_INF, reboot))
        return false;
    DeleteDriverFiles(kTellerScanDriverFiles);
    return true;
}

bool InstallTellerScanDriver(int* reboot)
{
    return Install(MODEL_TELLER_SCAN, PATH_TELLERSCAN_INF, reboot)
           && CopyToSystemDrivers(WellKnownPath(PATH_TELLERSCAN_SYS).text);
}

// The SB500 removes its own package, not the Teller Scan's that shares its maker.
bool RemoveSb500Driver(unsigned, int* reboot)
{
    if (!Uninstall(MODEL_SB500, PATH_SB500_INF, reboot))
        return false;
    DeleteDriverFiles(kSb500DriverFiles);
    return true;
}

bool InstallSb500Driver(int* reboot)
{
    return Install(MODEL_SB500, PATH_SB500_INF, reboot);
}

// Both generations are removed when asked for, the second also when the first failed.
bool RemoveVelscanDriver(unsigned generations, int* reboot)
{
    bool ok = true;
    if (generations & DRIVER_LEGACY)
        ok = Uninstall(MODEL_VELSCAN, PATH_VELSCAN_LEGACY_INF, reboot) && ok;
    if (generations & DRIVER_CURRENT)
        ok = Uninstall(MODEL_VELSCAN, PATH_VELSCAN_INF, reboot) && ok;
    return ok;
}

bool InstallVelscanDriver(int* reboot)
{
    return Install(MODEL_VELSCAN, PATH_VELSCAN_INF, reboot);
}

// windrvr6.sys goes only once the registration tool has let go of it.
bool RemovePaniniDriver(unsigned, int* reboot)
{
    if (!Uninstall(MODEL_PANINI, PATH_MYVISIONX_INF, reboot))
        return false;
    if (RunWdreg("uninstall") != WDREG_FINISHED)
        return false;
    DeleteFromSystemDrivers("windrvr6.sys");
    return true;
}

bool InstallPaniniDriver(int* reboot)
{
    DWORD failure = 0;
    if (!Install(MODEL_PANINI, PATH_MYVISIONX_INF, reboot, &failure)) {
        LogPaniniInstallFailure(failure);
        return false;
    }
    return RunWdreg("install") != WDREG_NOT_STARTED;
}

bool RemoveRdmDriver(unsigned, int* reboot)
{
    if (!Uninstall(MODEL_RDM, PATH_EC6000_INF, reboot))
        return false;
    DeleteFromSystemDrivers("ustp2.sys");
    return UnregisterComServers(RdmComServers);
}

bool InstallRdmDriver(int* reboot)
{
    return Install(MODEL_RDM, PATH_EC6000_INF, reboot)
           && CopyToSystemDrivers(WellKnownPath(PATH_EC6000_SYS).text)
           && RegisterComServers(RdmComServers, PATH_RDM_DRIVERS_DIR);
}

// Only the current generation has a package of its own.
bool RemoveEpsonDriver(unsigned generations, int* reboot)
{
    return (generations & DRIVER_CURRENT) ? Uninstall(MODEL_EPSON, PATH_CAPTUREONE_INF, reboot) : true;
}

bool InstallEpsonDriver(int* reboot)
{
    return Install(MODEL_EPSON, PATH_CAPTUREONE_INF, reboot);
}

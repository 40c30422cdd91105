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

bool Install(int modelId, DWORD infId, DriverRun& run)
{
    return DpinstInstall(modelId, WellKnownPath(infId).text, &run);
}

bool Uninstall(int modelId, DWORD infId, DriverRun& run)
{
    return DpinstUninstall(modelId, WellKnownPath(infId).text, &run);
}

// Copies the well-known file `sourceId` into the Drivers folder.
bool CopyDriverFile(int modelId, DWORD sourceId, DriverRun& run)
{
    run.Begin(modelId, STEP_COPY_FILES);
    return CopyToSystemDrivers(WellKnownPath(sourceId).text) || run.Fail(STEP_COPY_FILES, GetLastError());
}

// Runs the registration tool with `verb` for the Panini driver; false unless it finished
// (`finishedOnly`) or at least started.
bool Wdreg(const char* verb, bool finishedOnly, DriverRun& run)
{
    const DriverStep step = finishedOnly ? STEP_UNREGISTER_WINDRIVER : STEP_REGISTER_WINDRIVER;
    run.Begin(MODEL_PANINI, step);
    DWORD error = 0;
    const WdregOutcome outcome = RunWdreg(verb, &error);
    if (outcome == WDREG_FINISHED || (!finishedOnly && outcome == WDREG_STILL_RUNNING))
        return true;
    return run.Fail(step, error);
}

// Deletes each of the null-ended `names` from the Drivers folder; a file that is not there or
// cannot be deleted does not stop the others.
void DeleteDriverFiles(int modelId, const char* const* names, DriverRun& run)
{
    run.Begin(modelId, STEP_DELETE_FILES);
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
const char* const kPaniniDriverFiles[] = {"windrvr6.sys", nullptr};
const char* const kRdmDriverFiles[] = {"ustp2.sys", nullptr};

} // namespace

bool RemoveTellerScanDriver(unsigned, DriverRun& run)
{
    if (!Uninstall(MODEL_TELLER_SCAN, PATH_TELLERSCAN_INF, run))
        return false;
    DeleteDriverFiles(MODEL_TELLER_SCAN, kTellerScanDriverFiles, run);
    return true;
}

bool InstallTellerScanDriver(DriverRun& run)
{
    return Install(MODEL_TELLER_SCAN, PATH_TELLERSCAN_INF, run)
           && CopyDriverFile(MODEL_TELLER_SCAN, PATH_TELLERSCAN_SYS, run);
}

// The SB500 removes its own package, not the Teller Scan's that shares its maker.
bool RemoveSb500Driver(unsigned, DriverRun& run)
{
    if (!Uninstall(MODEL_SB500, PATH_SB500_INF, run))
        return false;
    DeleteDriverFiles(MODEL_SB500, kSb500DriverFiles, run);
    return true;
}

bool InstallSb500Driver(DriverRun& run)
{
    return Install(MODEL_SB500, PATH_SB500_INF, run);
}

// Both generations are removed when asked for, the second also when the first failed.
bool RemoveVelscanDriver(unsigned generations, DriverRun& run)
{
    bool ok = true;
    if (generations & DRIVER_LEGACY)
        ok = Uninstall(MODEL_VELSCAN, PATH_VELSCAN_LEGACY_INF, run) && ok;
    if (generations & DRIVER_CURRENT)
        ok = Uninstall(MODEL_VELSCAN, PATH_VELSCAN_INF, run) && ok;
    return ok;
}

bool InstallVelscanDriver(DriverRun& run)
{
    return Install(MODEL_VELSCAN, PATH_VELSCAN_INF, run);
}

// windrvr6.sys goes only once the registration tool has let go of it.
bool RemovePaniniDriver(unsigned, DriverRun& run)
{
    if (!Uninstall(MODEL_PANINI, PATH_MYVISIONX_INF, run) || !Wdreg("uninstall", true, run))
        return false;
    DeleteDriverFiles(MODEL_PANINI, kPaniniDriverFiles, run);
    return true;
}

bool InstallPaniniDriver(DriverRun& run)
{
    if (!Install(MODEL_PANINI, PATH_MYVISIONX_INF, run)) {
        LogPaniniInstallFailure(run.hasExitCode ? run.exitCode : run.error);
        return false;
    }
    return Wdreg("install", false, run);
}

bool RemoveRdmDriver(unsigned, DriverRun& run)
{
    if (!Uninstall(MODEL_RDM, PATH_EC6000_INF, run))
        return false;
    DeleteDriverFiles(MODEL_RDM, kRdmDriverFiles, run);
    run.Begin(MODEL_RDM, STEP_UNREGISTER_COM);
    return UnregisterComServers(RdmComServers) || run.Fail(STEP_UNREGISTER_COM, GetLastError());
}

bool InstallRdmDriver(DriverRun& run)
{
    if (!Install(MODEL_RDM, PATH_EC6000_INF, run) || !CopyDriverFile(MODEL_RDM, PATH_EC6000_SYS, run))
        return false;
    run.Begin(MODEL_RDM, STEP_REGISTER_COM);
    return RegisterComServers(RdmComServers, PATH_RDM_DRIVERS_DIR) || run.Fail(STEP_REGISTER_COM, GetLastError());
}

// Only the current generation has a package of its own.
bool RemoveEpsonDriver(unsigned generations, DriverRun& run)
{
    return (generations & DRIVER_CURRENT) ? Uninstall(MODEL_EPSON, PATH_CAPTUREONE_INF, run) : true;
}

bool InstallEpsonDriver(DriverRun& run)
{
    return Install(MODEL_EPSON, PATH_CAPTUREONE_INF, run);
}

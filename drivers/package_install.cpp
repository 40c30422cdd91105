// The driver package installer and the WinDriver registration tool: their command lines,
// working folders and waits, and what their exit is taken to mean.
#include "package_install.h"

#include <shellapi.h>
#include <shlwapi.h>
#include <stdio.h>
#include <string.h>

#include "debug_trace.h"
#include "process_wait.h"
#include "scanner_models.h"
#include "system_facts.h"
#include "wellknown_paths.h"

namespace {

const DWORD kWdregWaitMs = 10000;

// The folder of `path` into `folder` (MAX_PATH bytes). A root folder becomes "C:\." so that
// it never ends in a backslash: inside quotes on a command line, "C:\" reads as C:" and the
// argument would swallow the quote.
void FolderOf(const char* path, char* folder)
{
    lstrcpynA(folder, path, MAX_PATH);
    PathRemoveFileSpecA(folder);
    const size_t length = strlen(folder);
    if (length > 0 && folder[length - 1] == '\\' && length + 1 < MAX_PATH)
        lstrcatA(folder, ".");
}

// The installer's switches for `modelId` on this Windows version, with `infFolder`.
void InstallParameters(int modelId, const char* infFolder, char* parameters, size_t size)
{
    DWORD major = 0;
    DWORD minor = 0;
    CurrentSystemFacts().getWindowsVersion(&major, &minor);
    if (ModelUseSilentInstall(modelId, SILENT_INSTALL_OPERATION, major * 100 + minor))
        snprintf(parameters, size, "/S /F /PATH \"%s\"", infFolder);
    else
        snprintf(parameters, size, "/LM /F /PATH \"%s\"", infFolder);
}

// Starts `file` with "open", `parameters` and working folder `folder`, shown by `show`, no
// owner window. True when it started and `run->hProcess` is its process, for the caller to
// close.
bool StartProgram(const char* file, const char* parameters, const char* folder, int show, ULONG mask,
                  SHELLEXECUTEINFOA* run)
{
    ZeroMemory(run, sizeof *run);
    run->cbSize = sizeof *run;
    run->fMask = mask;
    run->lpVerb = "open";
    run->lpFile = file;
    run->lpParameters = parameters;
    run->lpDirectory = folder;
    run->nShow = show;
    return ShellExecuteExA(run) && run->hProcess;
}

// Runs dpinst for one package and waits for it, however long it takes.
bool DpinstExecute(int modelId, const char* infPath, DriverRun* given, bool uninstall)
{
    DriverRun unused;
    DriverRun& run = given ? *given : unused;
    const DriverStep step = uninstall ? STEP_REMOVE_PACKAGE : STEP_INSTALL_PACKAGE;
    run.Begin(modelId, step);
    if (!infPath) {
        DebugTrace("_Dpinst_Execute() called with NULL szInfFile.\n");
        return run.Fail(step, ERROR_INVALID_PARAMETER);
    }
    char dpinst[MAX_PATH];
    GetWellKnownPath(PATH_DPINST_EXE, dpinst, sizeof dpinst);
    char shortInf[MAX_PATH];
    const DWORD length = GetShortPathNameA(infPath, shortInf, sizeof shortInf);
    if (length == 0 || length >= sizeof shortInf) {
        const DWORD failure = length ? ERROR_FILENAME_EXCED_RANGE : GetLastError();
        DebugTrace("GetShortPathName(%s) failed: %d\n", infPath, static_cast<int>(failure));
        return run.Fail(step, failure);
    }
    char infFolder[MAX_PATH];
    FolderOf(shortInf, infFolder);

    char parameters[1024];
    if (uninstall)
        snprintf(parameters, sizeof parameters, "/S /U \"%s\"", shortInf);
    else
        InstallParameters(modelId, infFolder, parameters, sizeof parameters);
    DebugTrace("About to call dpinst with '%s'\n", parameters);

    SHELLEXECUTEINFOA started;
    if (!StartProgram(dpinst, parameters, infFolder, SW_SHOW,
                      SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_DDEWAIT | SEE_MASK_FLAG_NO_UI | SEE_MASK_UNICODE,
                      &started)) {
        const DWORD failure = GetLastError();
        DebugTrace("ShellExecuteEx(%s) failed: %d, %d\n", parameters, static_cast<int>(failure),
                   static_cast<int>(reinterpret_cast<INT_PTR>(started.hInstApp)));
        return run.Fail(step, failure);
    }
    DebugTrace("ShellExecuteEx(%s) ok: %d, %d\n", parameters, 0,
               static_cast<int>(reinterpret_cast<INT_PTR>(started.hInstApp)));

    DWORD exitCode = 0;
    bool ok = false;
    if (WaitForProcessAnswering(started.hProcess, INFINITE) != WAIT_OBJECT_0) {
        const DWORD failure = GetLastError();
        DebugTrace("WaitForSingleObject (%s) failed: %d\n", parameters, static_cast<int>(failure));
        run.Fail(step, failure);
    } else if (!GetExitCodeProcess(started.hProcess, &exitCode)) {
        const DWORD failure = GetLastError();
        DebugTrace("dpinst %s, can't get exit code, error %08x\n", infPath,
                   static_cast<unsigned>(failure));
        run.Fail(step, failure);
    } else {
        DebugTrace("dpinst %s exit code = %08x\n", infPath, static_cast<unsigned>(exitCode));
        if (exitCode & DPINST_NEEDS_RESTART)
            run.reboot = 1;
        ok = (exitCode & DPINST_FAILURE) == 0;
        if (!ok) {
            DebugTrace("dpinst %s reports a failure\n", infPath);
            run.FailWithExitCode(step, exitCode);
        }
    }
    CloseHandle(started.hProcess);
    return ok;
}

} // namespace

bool DpinstInstall(int modelId, const char* infPath, DriverRun* run)
{
    return DpinstExecute(modelId, infPath, run, false);
}

bool DpinstUninstall(int modelId, const char* infPath, DriverRun* run)
{
    return DpinstExecute(modelId, infPath, run, true);
}

WdregOutcome RunWdreg(const char* verb, DWORD* error)
{
    char log[MAX_PATH];
    char wdreg[MAX_PATH];
    char inf[MAX_PATH];
    char folder[MAX_PATH];
    GetWellKnownPath(PATH_WDREG_LOG, log, sizeof log);
    GetWellKnownPath(PATH_WDREG_EXE, wdreg, sizeof wdreg);
    GetWellKnownPath(PATH_WINDRVR6_INF, inf, sizeof inf);
    GetWellKnownPath(PATH_MYVISIONX_DIR, folder, sizeof folder);

    char parameters[1040];
    snprintf(parameters, sizeof parameters, "-inf \"%s\" -log \"%s\" %s", inf, log, verb);

    SHELLEXECUTEINFOA run;
    if (!StartProgram(wdreg, parameters, folder, SW_HIDE, SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI, &run)) {
        const DWORD failure = GetLastError();
        DebugTrace("ShellExecuteEx(%s) failed: %lu\n", parameters, failure);
        if (error)
            *error = failure;
        return WDREG_NOT_STARTED;
    }
    const DWORD waited = WaitForProcessAnswering(run.hProcess, kWdregWaitMs);
    CloseHandle(run.hProcess);
    if (waited != WAIT_OBJECT_0) {
        DebugTrace("wdreg %s still running after %lu ms\n", verb, static_cast<unsigned long>(kWdregWaitMs));
        if (error)
            *error = WAIT_TIMEOUT;
        return WDREG_STILL_RUNNING;
    }
    return WDREG_FINISHED;
}

// Launchers of outside programs.
#include "launchers.h"

#include <windows.h>
#include <shellapi.h>
#include <stdio.h>

#include <string>

#include "checked_file.h"
#include "resource.h"
#include "wellknown_paths.h"
#include "windows_error.h"

namespace {

// One row per calibration button: the main-dialog id and the well-known path id of the program
// that button starts.
struct CalibrationTool {
    int buttonId;
    DWORD pathId;
};

const CalibrationTool kCalibrationTools[] = {
    {IDC_CALIBRATE_TS220, PATH_TS220_MAINTENANCE},
    {IDC_CALIBRATE_TS230, PATH_TS230_MAINTENANCE},
    {IDC_CALIBRATE_TS240, PATH_TS240_MAINTENANCE},
    {IDC_CALIBRATE_CX30, PATH_TS100_MAINTENANCE},  // the CX30 uses the TS100 program
};

const size_t kCommandLineSize = 520;

// The box's text is the error's context, a blank line, the program's path, a blank line and the
// system's text for the error's code.
void ReportLaunchFailure(const char* program, const CWindowsError& error)
{
    std::string text = error.Context() + "\n\n" + program + "\n\n" + SystemErrorText(error.Code());
    MessageBoxA(nullptr, text.c_str(), "Error", MB_OK | MB_ICONSTOP);
}

// Opens `file` with the shell's "open" verb. True only when ShellExecuteExA succeeds; no process
// handle is asked for, so nothing is left to close.
bool ShellOpen(const char* file, const char* parameters, const char* directory)
{
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI;  // a failure is not reported: no box from the shell either
    info.lpVerb = "open";
    info.lpFile = file;
    info.lpParameters = parameters;
    info.lpDirectory = directory;
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExA(&info) != FALSE;
}

} // namespace

bool LaunchCalibrationTool(int buttonId)
{
    const CalibrationTool* tool = nullptr;
    for (const CalibrationTool& row : kCalibrationTools) {
        if (row.buttonId == buttonId)
            tool = &row;
    }
    // An id with no row is not a calibration button: nothing is started, and that counts as
    // success.
    if (!tool)
        return true;

    char program[MAX_PATH], folder[MAX_PATH];
    GetWellKnownPath(tool->pathId, program, sizeof program);
    GetWellKnownPath(PATH_DIGITALCHECK_TOOLS_DIR, folder, sizeof folder);

    // Quoted, so that blanks in the install folder do not split the program's path.
    char commandLine[kCommandLineSize];
    // A path of up to MAX_PATH characters plus its two quotes fits in 520 bytes, so snprintf never
    // cuts it. The buffer is writable because CreateProcessA takes a non-const command line.
    snprintf(commandLine, sizeof commandLine, "\"%s\"", program);
    char workingFolder[kCommandLineSize];
    snprintf(workingFolder, sizeof workingFolder, "%s", folder);

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, workingFolder,
                        &startup, &process)) {
        ReportLaunchFailure(program, CWindowsError("Unable to launch hot-swap utility."));
        return false;
    }
    // The program is not waited for, so both handles are closed at once and none stays open in
    // this process.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

bool LaunchRemoteSupport()
{
    char program[MAX_PATH], folder[MAX_PATH];
    GetWellKnownPath(PATH_REMOTE_SUPPORT_EXE, program, sizeof program);
    GetWellKnownPath(PATH_INSTALL_DIR, folder, sizeof folder);
    return ShellOpen(program, nullptr, folder);
}

bool LaunchDeviceManager()
{
    char system[MAX_PATH];
    // Zero means the call failed, and MAX_PATH or more means the folder did not fit. Either way,
    // as with an empty path from SystemFolderFile, nothing is opened.
    const UINT length = GetSystemDirectoryA(system, MAX_PATH);
    const std::string console = SystemFolderFile("mmc.exe");
    const std::string snapIn = SystemFolderFile("devmgmt.msc");
    if (length == 0 || length >= MAX_PATH || console.empty() || snapIn.empty())
        return false;
    // The console gets the snap-in's full path as its parameter and runs in the system folder.
    return ShellOpen(console.c_str(), snapIn.c_str(), system);
}
